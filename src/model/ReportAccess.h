// The rows and check states of the report access editor, below its widgets.
//
// A user's report access text is empty (access not configured: every report is open), the word
// "NoAccess" (no report is open), or the identifiers of the open reports in catalogue order,
// each followed by ";" (such as "1.2;1.3;2.20;"). The server reads the same text.
//
// The editor shows one row per catalogue node in catalogue order. A report row is ticked when
// it is checked; a group or heading row is checked when every report below it is ticked,
// grayed when some are and unchecked when none is, and is kept so while the operator works.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class TReportItem;

// The pieces of a report access text as the editor reads it: cut at every ";" and every line
// break (CR, LF or CR LF), nothing trimmed.
std::set<std::string> ReportAccessPieces(std::string_view reports);

// The identifiers of the catalogue's reports, in catalogue order.
std::vector<std::string> CatalogueReportIdentifiers();

// The identifiers of the reports that a report access text opens, as the editor ticks them, in
// catalogue order: every report for an empty text, otherwise those whose identifiers are pieces
// of the text. `catalogue` is CatalogueReportIdentifiers().
std::vector<std::string> OpenReportIdentifiers(std::string_view reports, const std::vector<std::string>& catalogue);

// The report access text the editor writes when exactly these reports are ticked: their
// identifiers in catalogue order, each followed by ";", or "NoAccess" when there is none.
// Identifiers of no report of `catalogue` are left out.
std::string ReportAccessTextOf(const std::set<std::string>& identifiers, const std::vector<std::string>& catalogue);

// Raises AppError ("Отчета \"%s\" нет в перечне отчетов") unless the identifier names a report
// of `catalogue`: the check of every report identifier given from outside the program.
void CheckReportIdentifier(std::string_view identifier, const std::vector<std::string>& catalogue);
// The report access text that opens exactly these reports, each identifier checked first by
// CheckReportIdentifier.
std::string ReportAccessTextOfIdentifiers(const std::vector<std::string>& identifiers,
                                          const std::vector<std::string>& catalogue);

enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

struct TReportAccessRow {
  std::string Text;   // four spaces per level of depth, then the node's caption (code page 1251)
  TReportItem* Item;  // the node; the catalogue owns it
  TCheckBoxState State;
};

class TReportAccessList final {
 public:
  // Appends the node's row at the depth, then the rows of its children at depth + 1, each
  // child followed by its own subtree.
  void AddItemRows(TReportItem* item, int depth);
  // The number (from 0) of the first row that refers to the node, or -1 when there is none.
  int IndexOfItem(const TReportItem* item) const;

  // Fills the rows (afresh) from the report catalogue and ticks them from a report access text: every
  // report when the text is empty, otherwise the reports whose identifiers are pieces of the
  // text between ";" and line breaks (exactly, nothing trimmed; anything else is ignored).
  // Groups and headings follow their reports. The first row becomes the selected row.
  void LoadAccess(std::string_view reports);
  // The report access text of the present ticks: the identifiers of the checked reports in row
  // order, each followed by ";", or "NoAccess" when no report is checked. Never empty.
  std::string SaveAccess() const;

  // After the row's state has changed: every row below its node takes the row's state
  // (checked, or unchecked for anything else), and the node's ancestors are recomputed from
  // their direct children up to the group.
  void ClickCheck(int row);

  int Count() const { return static_cast<int>(rows_.size()); }
  // Raise AppError for a row number outside 0 .. Count()-1.
  const TReportAccessRow& Row(int row) const;
  void SetState(int row, TCheckBoxState state);
  // The selected row, -1 when there is none.
  int ItemIndex() const { return itemIndex_; }

 private:
  void SetSubtree(const TReportItem& item, TCheckBoxState state);
  void Recompute(const TReportItem& item);

  std::vector<TReportAccessRow> rows_;
  int itemIndex_ = -1;
};
