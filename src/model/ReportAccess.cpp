#include "ReportAccess.h"

#include <algorithm>
#include <set>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"
#include "model/ReportCatalogue.h"

namespace {

// The lines of a text, split at CR, LF and CR LF.
std::set<std::string> LinesOf(std::string_view text) {
  std::set<std::string> lines;
  for (const std::string_view line : SplitLines(text)) lines.emplace(line);
  return lines;
}

// Visits a node before its children, which gives catalogue order. A heading adds nothing itself,
// but the reports below it are still reached.
void AddIdentifiers(const TReportItem& item, std::vector<std::string>& out) {
  if (item.ReportId > 0) out.push_back(item.Identifier());
  for (const auto& child : item.Children) AddIdentifiers(*child, out);
}

}  // namespace

std::set<std::string> ReportAccessPieces(std::string_view reports) {
  // With each ";" turned into a line break, one splitter cuts at both kinds of separator. The set
  // drops order and repeats, which LoadAccess can afford because it only looks identifiers up.
  return LinesOf(ReplaceSubstring(reports, ";", "\r\n", rfReplaceAll));
}

std::vector<std::string> CatalogueReportIdentifiers() {
  std::vector<std::string> identifiers;
  for (const auto& group : ReportCatalogue) AddIdentifiers(*group, identifiers);
  return identifiers;
}

std::vector<std::string> OpenReportIdentifiers(std::string_view reports, const std::vector<std::string>& catalogue) {
  if (reports.empty()) return catalogue;
  // The same pieces as ReportAccessPieces, without copying them: ";" and line breaks cut alike.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Runs one step past the last character so that the end of the text also closes a piece:
  // "1.2;1.3" is cut at i = 3 and at i = 7.
  for (std::size_t i = 0; i <= reports.size(); ++i) {
    if (i == reports.size() || reports[i] == ';' || reports[i] == '\r' || reports[i] == '\n') {
      // Skips empty pieces, such as the one between CR and LF; no identifier is empty, so no match
      // is lost.
      if (i > start) pieces.push_back(reports.substr(start, i - start));
      start = i + 1;
    }
  }
  std::vector<std::string> open;
  for (const std::string& identifier : catalogue) {
    // Whole pieces are compared, so "1.2" does not open 1.20, and "NoAccess" matches nothing and
    // gives an empty list.
    if (std::find(pieces.begin(), pieces.end(), identifier) != pieces.end()) open.push_back(identifier);
  }
  return open;
}

std::string ReportAccessTextOf(const std::set<std::string>& identifiers, const std::vector<std::string>& catalogue) {
  std::string text;
  // Walks the catalogue and not the set, whose text order would put "1.10" before "1.2".
  for (const std::string& identifier : catalogue) {
    if (identifiers.contains(identifier)) text += identifier + ";";
  }
  // An empty result must not be returned as it is: an empty access text means that every report is
  // open.
  return text.empty() ? std::string("NoAccess") : text;
}

void CheckReportIdentifier(std::string_view identifier, const std::vector<std::string>& catalogue) {
  if (std::find(catalogue.begin(), catalogue.end(), identifier) == catalogue.end()) {
    throw AppError(FormatText(Ansi("Отчета \"%s\" нет в перечне отчетов"), identifier));
  }
}

std::string ReportAccessTextOfIdentifiers(const std::vector<std::string>& identifiers,
                                          const std::vector<std::string>& catalogue) {
  for (const std::string& identifier : identifiers) CheckReportIdentifier(identifier, catalogue);
  return ReportAccessTextOf(std::set<std::string>(identifiers.begin(), identifiers.end()), catalogue);
}

void TReportAccessList::AddItemRows(TReportItem* item, int depth) {
  rows_.push_back(
      {PadString("", static_cast<std::size_t>(4 * depth), ' ') + item->Caption, item, TCheckBoxState::cbUnchecked});
  for (int i = 0; i < item->ChildCount(); ++i) AddItemRows(item->GetChild(i), depth + 1);
}

int TReportAccessList::IndexOfItem(const TReportItem* item) const {
  for (int i = 0; i < Count(); ++i) {
    if (rows_[static_cast<std::size_t>(i)].Item == item) return i;
  }
  return -1;
}

void TReportAccessList::LoadAccess(std::string_view reports) {
  rows_.clear();
  itemIndex_ = -1;
  // All rows must exist before the first tick, because Recompute takes a child without a row as
  // unchecked.
  for (const auto& group : ReportCatalogue) AddItemRows(group.get(), 0);

  const std::set<std::string> pieces = ReportAccessPieces(reports);
  for (int i = 0; i < Count(); ++i) {
    const TReportItem& item = *Row(i).Item;
    if (item.ReportId <= 0) continue;
    if (reports.empty() || pieces.contains(item.Identifier())) {
      // The state is set first because ClickCheck reads it from the row to decide what to pass on.
      SetState(i, TCheckBoxState::cbChecked);
      itemIndex_ = i;
      ClickCheck(i);
    }
  }
  itemIndex_ = Count() > 0 ? 0 : -1;
}

std::string TReportAccessList::SaveAccess() const {
  std::string text;
  for (const TReportAccessRow& row : rows_) {
    // A fully ticked heading is checked too; the ReportId test keeps entries such as "1.0" out of
    // the text.
    if (row.State == TCheckBoxState::cbChecked && row.Item->ReportId > 0) text += row.Item->Identifier() + ";";
  }
  return text.empty() ? std::string("NoAccess") : text;
}

void TReportAccessList::ClickCheck(int row) {
  const TReportAccessRow& changed = Row(row);
  const TReportItem& item = *changed.Item;
  SetSubtree(item,
             changed.State == TCheckBoxState::cbChecked ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked);
  // Goes from the nearest parent upwards, since each ancestor's state is worked out from the
  // already updated states of its children.
  for (const TReportItem* ancestor = item.Parent; ancestor != nullptr; ancestor = ancestor->Parent) {
    Recompute(*ancestor);
  }
}

const TReportAccessRow& TReportAccessList::Row(int row) const { return rows_[CheckListIndex(row, rows_.size())]; }

void TReportAccessList::SetState(int row, TCheckBoxState state) {
  rows_[CheckListIndex(row, rows_.size())].State = state;
}

void TReportAccessList::SetSubtree(const TReportItem& item, TCheckBoxState state) {
  for (int i = 0; i < item.ChildCount(); ++i) {
    const TReportItem* child = item.GetChild(i);
    const int row = IndexOfItem(child);
    if (row >= 0) SetState(row, state);
    SetSubtree(*child, state);
  }
}

void TReportAccessList::Recompute(const TReportItem& item) {
  const int row = IndexOfItem(&item);
  if (row < 0) return;
  // Only direct children count: a heading below stands for its own subtree. A child without a
  // row counts as unchecked.
  int checked = 0;
  bool grayed = false;
  for (int i = 0; i < item.ChildCount() && !grayed; ++i) {
    const int childRow = IndexOfItem(item.GetChild(i));
    if (childRow < 0) continue;
    const TCheckBoxState state = Row(childRow).State;
    if (state == TCheckBoxState::cbGrayed) grayed = true;
    if (state == TCheckBoxState::cbChecked) ++checked;
  }
  TCheckBoxState state = TCheckBoxState::cbUnchecked;
  // With three children, two checked give grayed and three give checked; one grayed child is
  // enough for grayed. A node without children ends up unchecked.
  if (grayed || (checked > 0 && checked < item.ChildCount())) {
    state = TCheckBoxState::cbGrayed;
  } else if (checked > 0) {
    state = TCheckBoxState::cbChecked;
  }
  SetState(row, state);
}
