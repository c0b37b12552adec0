/*
 * Checks how a list of report rows is filled from an access text, how a click spreads through it
 * and how it is written back. LoadAccess lays the report tree out as indented rows and sets their
 * boxes, SetState followed by ClickCheck plays a click, and SaveAccess gives the identifiers of
 * the checked reports. The rows point to nodes of the global ReportCatalogue, which the fixture
 * holds around each test. ExpectStates demands one common state of the rows a test does not name,
 * so a change that spreads too far also fails.
 */
#include "model/ReportAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"
#include "model/ReportCatalogue.h"

namespace {

using enum TCheckBoxState;

// Every report identifier in catalogue order: the text that stands for "every report".
const std::string kAllReports =
    "1.2;1.3;1.4;1.5;1.6;1.7;1.8;1.9;1.10;1.11;1.12;1.13;1.15;1.16;1.17;1.18;1.21;1.22;1.30;1.31;"
    "1.25;1.23;1.24;1.27;1.28;1.29;1.26;1.19;1.20;2.1;2.2;2.3;2.13;2.14;2.4;2.5;2.7;2.8;2.9;2.10;"
    "2.11;2.12;2.15;2.16;2.17;2.26;2.18;2.19;2.20;2.23;2.21;2.22;2.25;2.29;2.27;2.28;3.4;3.1;3.6;"
    "3.2;3.3;3.5;3.7;3.8;";

// A row named by its group and its caption (UTF-8); captions repeat only across groups.
struct RowName {
  int group;
  const char* caption;
};

const RowName kFuelGroup{1, "Отчеты по ГСМ"};
const RowName kWaybillReports{1, "Отчеты, связанные с формированием ТТН"};
const RowName kWaybill{1, "Товарно-транспортная накладная"};
const RowName kTorg12{1, "Товарная накладная (ТОРГ-12)"};
const RowName kInvoice{1, "Счет-фактура"};
const RowName kWaybillFull{1, "ТТН полностью"};
const RowName kWaybillGoods{1, "товарный раздел"};
const RowName kWaybillTransport{1, "транспортный раздел"};
const RowName kFuelReceipts{1, "Поступления топлива"};
const RowName kSummaryGroup{3, "Сводные отчеты"};

class ReportAccessTest : public ::testing::Test {
 protected:
  // Compares the group as well as the caption, because "Откачка топлива" stands in both group 1
  // and group 3. A name without a row records a failure and returns 0, so on a filled list the
  // caller still gets a usable row and the test goes on.
  int RowOf(const TReportAccessList& list, RowName name) const {
    const std::string caption = Ansi(name.caption);
    for (int i = 0; i < list.Count(); ++i) {
      const TReportItem& item = *list.Row(i).Item;
      if (item.GroupId == name.group && item.Caption == caption) return i;
    }
    ADD_FAILURE() << "no row " << name.group << " " << name.caption;
    return 0;
  }

  TCheckBoxState StateOf(const TReportAccessList& list, RowName name) const {
    return list.Row(RowOf(list, name)).State;
  }

  // The operator's click on a row's box, as the list applies it: grayed and unchecked become
  // checked, checked becomes unchecked; then the check-change procedure.
  void Click(TReportAccessList& list, RowName name) const {
    const int row = RowOf(list, name);
    // The new state must be set before ClickCheck, which takes the row's state as already changed
    // and carries it down to the children and up to the headings above.
    list.SetState(row, list.Row(row).State == cbChecked ? cbUnchecked : cbChecked);
    list.ClickCheck(row);
  }

  // Every row has the state given for it, or `others` when it is not named.
  void ExpectStates(const TReportAccessList& list, const std::vector<std::pair<RowName, TCheckBoxState>>& named,
                    TCheckBoxState others) const {
    std::map<int, TCheckBoxState> expected;
    for (const auto& [name, state] : named) expected[RowOf(list, name)] = state;
    for (int i = 0; i < list.Count(); ++i) {
      const auto found = expected.find(i);
      EXPECT_EQ(list.Row(i).State, found == expected.end() ? others : found->second)
          << "row " << i << " " << cp1251::ToUtf8(list.Row(i).Text);
    }
  }

  // Makes the global ReportCatalogue available to the test body. A list declared in the body is
  // destroyed before this member, so its node pointers do not outlive the nodes.
  ReportCatalogueScope catalogue_;
};

void WalkCatalogue(const TReportItem& item, int depth, const std::function<void(const TReportItem&, int)>& visit) {
  visit(item, depth);
  for (const auto& child : item.Children) WalkCatalogue(*child, depth + 1, visit);
}

TEST_F(ReportAccessTest, OneIndentedRowPerNodeInCatalogueOrder) {
  TReportAccessList list;
  list.LoadAccess("NoAccess");
  // The 75 rows are 64 reports and 11 headings.
  ASSERT_EQ(list.Count(), 75);
  EXPECT_EQ(list.ItemIndex(), 0);

  int row = 0;
  for (const auto& group : ReportCatalogue) {
    WalkCatalogue(*group, 0, [&](const TReportItem& item, int depth) {
      // A failed ASSERT leaves just this lambda, so the walk continues; it is here to stop Row
      // from raising on a number past the end.
      ASSERT_LT(row, list.Count());
      EXPECT_EQ(list.Row(row).Item, &item);
      // Four blanks per level: the goods section of the waybill lies at depth 3 and so begins with
      // 12 blanks, as row 25 shows below.
      EXPECT_EQ(list.Row(row).Text, std::string(static_cast<std::size_t>(4 * depth), ' ') + item.Caption);
      EXPECT_EQ(list.IndexOfItem(&item), row);
      ++row;
    });
  }
  EXPECT_EQ(row, 75);
  EXPECT_EQ(list.Row(25).Text, "            " + Ansi("товарный раздел"));

  // Loading again fills the rows afresh.
  list.LoadAccess("");
  EXPECT_EQ(list.Count(), 75);
}

TEST_F(ReportAccessTest, AddItemRowsAndIndexOfItemOnASubtree) {
  TReportAccessList list;
  TReportItem* summary = ReportCatalogue[2].get();
  // Starting at level 2 gives the group 8 blanks and its children 12. The group takes row 0 and
  // its eight children rows 1 to 8, so child 3 is found at row 4.
  list.AddItemRows(summary, 2);
  ASSERT_EQ(list.Count(), 9);
  EXPECT_EQ(list.Row(0).Text, "        " + summary->Caption);
  EXPECT_EQ(list.Row(8).Text, "            " + summary->GetChild(7)->Caption);
  EXPECT_EQ(list.IndexOfItem(summary->GetChild(3)), 4);
  EXPECT_EQ(list.IndexOfItem(ReportCatalogue[0].get()), -1);
  EXPECT_EQ(list.IndexOfItem(nullptr), -1);
  EXPECT_EQ(list.ItemIndex(), -1);

  // The same node twice: the first of its rows.
  list.AddItemRows(summary->GetChild(3), 0);
  // Rows are appended, so the second row of this node is number 9 and the search must stop at 4.
  EXPECT_EQ(list.IndexOfItem(summary->GetChild(3)), 4);
}

TEST_F(ReportAccessTest, RowNumbersOutsideTheListRaise) {
  TReportAccessList list;
  list.LoadAccess("");
  EXPECT_THROW(list.Row(75), AppError);
  EXPECT_THROW(list.Row(-1), AppError);
  EXPECT_THROW(list.SetState(75, cbChecked), AppError);
  EXPECT_THROW(list.ClickCheck(-1), AppError);
}

struct TextCase {
  const char* name;
  std::string text;
  std::vector<std::pair<RowName, TCheckBoxState>> named;  // every other row as `others`
  TCheckBoxState others;
  std::string saved;
};

TEST_F(ReportAccessTest, LoadsTextsAndSavesThemBack) {
  // An empty text means every report, so a list with nothing checked has to be saved as NoAccess:
  // an empty result would load as full access. Pieces are matched exactly as written, so in "1.2;
  // 1.3" the second piece " 1.3" names nothing and "1.2;" is saved. Saving follows the catalogue
  // and not the input, which turns "1.24;1.23;1.25;" into "1.25;1.23;1.24;". Among other pieces
  // the word NoAccess is just an unknown piece and takes nothing away.
  const std::vector<TextCase> cases = {
      {"empty: every report", "", {}, cbChecked, kAllReports},
      {"NoAccess", "NoAccess", {}, cbUnchecked, "NoAccess"},
      {"numbers of no report", "1.1;1.14;9.9;", {}, cbUnchecked, "NoAccess"},
      {"pieces that are not exactly identifiers", "1.02;01.2; 1.2;1.2 ;1,2;2.0;3.", {}, cbUnchecked, "NoAccess"},
      {"only separators", ";\r\n;", {}, cbUnchecked, "NoAccess"},
      {"out of catalogue order",
       "1.24;1.23;1.25;",
       {{kWaybillFull, cbChecked},
        {kWaybillGoods, cbChecked},
        {kWaybillTransport, cbChecked},
        {kWaybill, cbChecked},
        {kWaybillReports, cbGrayed},
        {kFuelGroup, cbGrayed}},
       cbUnchecked,
       "1.25;1.23;1.24;"},
      {"a blank after the separator",
       "1.2; 1.3",
       {{kFuelReceipts, cbChecked}, {kFuelGroup, cbGrayed}},
       cbUnchecked,
       "1.2;"},
      {"repeated identifier and empty pieces",
       "1.2;1.2;;",
       {{kFuelReceipts, cbChecked}, {kFuelGroup, cbGrayed}},
       cbUnchecked,
       "1.2;"},
      {"line breaks CR LF, CR and LF; NoAccess among them",
       "3.3\r\n2.20\rNoAccess\n1.2\r\n\r\n3.4",
       {{kFuelReceipts, cbChecked},
        {kFuelGroup, cbGrayed},
        {{2, "Финансовый отчет"}, cbChecked},
        {{2, "Отчеты по магазину"}, cbGrayed},
        {{3, "Финансовый отчет"}, cbChecked},
        {{3, "Отчет о состоянии АЗС"}, cbChecked},
        {kSummaryGroup, cbGrayed}},
       cbUnchecked,
       "1.2;2.20;3.4;3.3;"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    TReportAccessList list;
    list.LoadAccess(c.text);
    ASSERT_EQ(list.Count(), 75);
    ExpectStates(list, c.named, c.others);
    EXPECT_EQ(list.SaveAccess(), c.saved);
    EXPECT_EQ(list.ItemIndex(), 0);
  }
}

TEST_F(ReportAccessTest, TickingAGroupTicksItsWholeSubtreeAndClearingClearsIt) {
  TReportAccessList list;
  list.LoadAccess("NoAccess");
  Click(list, kSummaryGroup);
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.Row(i).State, list.Row(i).Item->GroupId == 3 ? cbChecked : cbUnchecked) << i;
  }
  EXPECT_EQ(list.SaveAccess(), "3.4;3.1;3.6;3.2;3.3;3.5;3.7;3.8;");

  // The group is checked now, so the same click clears it, and its eight reports with it.
  Click(list, kSummaryGroup);
  ExpectStates(list, {}, cbUnchecked);
  EXPECT_EQ(list.SaveAccess(), "NoAccess");
}

TEST_F(ReportAccessTest, RowsOfTheSameCaptionInTwoGroupsStayIndependent) {
  TReportAccessList list;
  list.LoadAccess("1.4;");
  Click(list, {3, "Откачка топлива"});
  EXPECT_EQ(StateOf(list, {1, "Откачка топлива"}), cbChecked);
  EXPECT_EQ(list.SaveAccess(), "1.4;3.2;");

  Click(list, {1, "Откачка топлива"});
  // Clearing 1.4 removes the last checked report of group 1, so that group's heading returns to
  // unchecked and is covered by the common state.
  ExpectStates(list, {{{3, "Откачка топлива"}, cbChecked}, {kSummaryGroup, cbGrayed}}, cbUnchecked);
  EXPECT_EQ(list.SaveAccess(), "3.2;");
}

TEST_F(ReportAccessTest, ClickingAGrayedGroupChecksItWithEverythingBelow) {
  TReportAccessList list;
  list.LoadAccess("");
  Click(list, kInvoice);
  // Unchecking 1.26 turns the two headings above it gray, while its checked siblings keep their
  // state.
  ExpectStates(list, {{kInvoice, cbUnchecked}, {kWaybillReports, cbGrayed}, {kFuelGroup, cbGrayed}}, cbChecked);
  EXPECT_EQ(StateOf(list, kWaybill), cbChecked);
  EXPECT_EQ(StateOf(list, kTorg12), cbChecked);
  EXPECT_EQ(list.SaveAccess(), ReplaceSubstring(kAllReports, "1.26;", "", rfReplaceAll));

  Click(list, kFuelGroup);
  ExpectStates(list, {}, cbChecked);
  EXPECT_EQ(list.SaveAccess(), kAllReports);
}

TEST_F(ReportAccessTest, AGrayedChildMakesItsParentGrayed) {
  // All other children checked.
  TReportAccessList list;
  list.LoadAccess("");
  Click(list, kWaybillFull);
  // 1.23 and 1.24 remain checked, so the waybill is gray. Its parent then has one gray and two
  // checked children and must be gray too, although none of them is unchecked.
  EXPECT_EQ(StateOf(list, kWaybill), cbGrayed);
  EXPECT_EQ(StateOf(list, kTorg12), cbChecked);
  EXPECT_EQ(StateOf(list, kInvoice), cbChecked);
  EXPECT_EQ(StateOf(list, kWaybillReports), cbGrayed);
  EXPECT_EQ(StateOf(list, kFuelGroup), cbGrayed);

  // All other children unchecked.
  list.LoadAccess("1.25;");
  // Here the parent has one gray and two unchecked children; it must not fall back to unchecked
  // while a report below is ticked.
  ExpectStates(list,
               {{kWaybillFull, cbChecked}, {kWaybill, cbGrayed}, {kWaybillReports, cbGrayed}, {kFuelGroup, cbGrayed}},
               cbUnchecked);
}

// A heading loses its gray state when nothing below it is ticked, and the three lists show how far
// up this goes. With 1.23 alone, every heading above it is cleared; with 1.2 ticked the group
// stays gray; with 1.26 ticked the waybill reports heading stays gray as well.
TEST_F(ReportAccessTest, UntickingTheLastReportUnderAHeading) {
  TReportAccessList alone;
  alone.LoadAccess("1.23;");
  Click(alone, kWaybillGoods);
  ExpectStates(alone, {}, cbUnchecked);
  EXPECT_EQ(alone.SaveAccess(), "NoAccess");

  TReportAccessList withOther;
  withOther.LoadAccess("1.23;1.2;");
  Click(withOther, kWaybillGoods);
  ExpectStates(withOther, {{kFuelReceipts, cbChecked}, {kFuelGroup, cbGrayed}}, cbUnchecked);

  TReportAccessList sibling;
  sibling.LoadAccess("1.23;1.26;");
  Click(sibling, kWaybillGoods);
  ExpectStates(sibling, {{kInvoice, cbChecked}, {kWaybillReports, cbGrayed}, {kFuelGroup, cbGrayed}}, cbUnchecked);
}

}  // namespace
