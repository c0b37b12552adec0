/*
 * Drives the report access editor with mouse clicks, keys and accessibility calls, and compares
 * the row states and the resulting access text. The tests of EditReportAccess go through
 * RunEditor, which works the dialog while the call is blocked in its modal loop; the fixture tests
 * show a form directly and read its text with SaveAccess. Both find controls by object name and
 * toggle rows with ClickBox. The expectations rest on a fixed list of 75 rows in three groups,
 * starting at rows 0, 35 and 66, so a change to the catalogue moves the row numbers and the
 * expected texts together.
 */
#include "dialogs/RepAccessFrm.h"
#include "support/GuiDriver.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "common/Cp1251.h"

namespace {

// Rows of the list: the first group, its first report, the third group and its report 3.2.
constexpr int kFuelGroupRow = 0;
constexpr int kFuelReceiptsRow = 1;
// The third group spans rows 66 to 74: its title and eight reports.
constexpr int kSummaryGroupRow = 66;
// Rows follow the catalogue's order, not the report numbers: 3.4, 3.1 and 3.6 take rows 67 to 69,
// which puts 3.2 on row 70.
constexpr int kSummaryPumpOutRow = 70;

// The text for a fully ticked list, in row order, with a semicolon after each number, the last
// included. It has 64 numbers (29, 27 and 8 by group) against 75 rows, so 11 rows, the group
// titles among them, add nothing to it.
const std::string kAllReports =
    "1.2;1.3;1.4;1.5;1.6;1.7;1.8;1.9;1.10;1.11;1.12;1.13;1.15;1.16;1.17;1.18;1.21;1.22;1.30;1.31;"
    "1.25;1.23;1.24;1.27;1.28;1.29;1.26;1.19;1.20;2.1;2.2;2.3;2.13;2.14;2.4;2.5;2.7;2.8;2.9;2.10;"
    "2.11;2.12;2.15;2.16;2.17;2.26;2.18;2.19;2.20;2.23;2.21;2.22;2.25;2.29;2.27;2.28;3.4;3.1;3.6;"
    "3.2;3.3;3.5;3.7;3.8;";

QListWidget* ListOf(QWidget* form) { return FindControl<QListWidget>(*form, "clbRepList"); }

// The states of a range of rows, [first, last].
std::vector<Qt::CheckState> StatesOf(QListWidget* list, int first, int last) {
  std::vector<Qt::CheckState> states;
  for (int i = first; i <= last; ++i) states.push_back(list->item(i)->checkState());
  return states;
}

std::vector<Qt::CheckState> Same(int count, Qt::CheckState state) {
  return std::vector<Qt::CheckState>(static_cast<std::size_t>(count), state);
}

// Runs EditReportAccess; once the dialog is open, `act` works it and must close it.
bool RunEditor(QWidget* parent, std::string_view userName, std::string& reports,
               const std::function<void(TRepAccessForm&)>& act) {
  // The editor's own result is passed on: true after OK, when `reports` has been rewritten, and
  // false for the other ways out.
  return WhileModal<TRepAccessForm>(act, [&] { return EditReportAccess(parent, userName, reports); });
}

// Clicks a row's check box with the mouse, where the list draws it.
void ClickBox(QListWidget* list, int row) {
  QListWidgetItem* item = list->item(row);
  // Must come before the rectangle is taken: item rectangles are relative to the viewport, and a
  // row scrolled out of sight would put the click outside it.
  list->scrollToItem(item);
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  option.rect = list->visualItemRect(item);
  // The style finds the check box from the features, text and font in the option, so the delegate
  // fills it just as it does for drawing. A bare option would not say that the row has a box at
  // all.
  static_cast<TRepListDelegate*>(list->itemDelegate())->initStyleOption(&option, list->indexFromItem(item));
  const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
  // A failure here leaves only this helper; the calling test goes on without the click.
  ASSERT_TRUE(box.isValid());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

TEST(RepAccessFrmTest, OkHandsBackTheTextOfTheTicksAndShowsTheUserName) {
  QWidget owner;
  // An empty text means full access: every row opens ticked, and OK then writes the numbers out in
  // full instead of handing the empty text back.
  std::string reports;
  const bool ok = RunEditor(&owner, Ansi("Петров"), reports, [](TRepAccessForm& form) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Настройка прав доступа к отчетам"));
    EXPECT_EQ(FindControl<QLabel>(form, "lbUserName")->text(), QStringLiteral("Петров"));
    QListWidget* list = ListOf(&form);
    ASSERT_EQ(list->count(), 75);
    EXPECT_EQ(StatesOf(list, 0, 74), Same(75, Qt::Checked));
    EXPECT_EQ(list->currentRow(), 0);
    QTest::mouseClick(FindControl<QPushButton>(form, "btnOk"), Qt::LeftButton);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(reports, kAllReports);
  // The form was created as a child of `owner`, so finding none shows that it was destroyed before
  // the call returned.
  EXPECT_TRUE(owner.findChildren<TRepAccessForm*>().isEmpty());

  // Unticking everything hands back "NoAccess", never an empty text.
  EXPECT_TRUE(RunEditor(&owner, "user", reports, [](TRepAccessForm& form) {
    QListWidget* list = ListOf(&form);
    // `reports` still holds the full text from the first run, so all three titles are ticked and
    // one click on each clears its whole group.
    for (int group : {0, 35, kSummaryGroupRow}) ClickBox(list, group);
    FindControl<QPushButton>(form, "btnOk")->click();
  }));
  EXPECT_EQ(reports, "NoAccess");
}

TEST(RepAccessFrmTest, EveryOtherWayOutLeavesTheTextAsItWas) {
  const std::vector<std::pair<const char*, std::function<void(TRepAccessForm&)>>> ways = {
      {"Cancel",
       [](TRepAccessForm& form) { QTest::mouseClick(FindControl<QPushButton>(form, "btnCancel"), Qt::LeftButton); }},
      {"Escape", [](TRepAccessForm& form) { QTest::keyClick(ListOf(&form), Qt::Key_Escape); }},
      {"closing the window", [](TRepAccessForm& form) { form.close(); }},
  };
  // The empty text opens with the third group ticked and "1.2;" with it unticked, so the click on
  // that group's title changes the access in either case, once by removing reports and once by
  // adding them.
  for (const std::string original : {"", "1.2;"}) {
    for (const auto& [name, close] : ways) {
      SCOPED_TRACE(std::string(name) + " on \"" + original + "\"");
      QWidget owner;
      std::string reports = original;
      // The copy under the same name is needed because a structured binding could not be captured
      // directly before C++20.
      const bool ok = RunEditor(&owner, "user", reports, [&, close = close](TRepAccessForm& form) {
        ClickBox(ListOf(&form), kSummaryGroupRow);
        // Shows that the form really held a different text, without which the unchanged `reports`
        // below would prove nothing.
        EXPECT_NE(form.SaveAccess(), original);
        close(form);
      });
      EXPECT_FALSE(ok);
      EXPECT_EQ(reports, original);
      EXPECT_TRUE(owner.findChildren<TRepAccessForm*>().isEmpty());
    }
  }
}

// Holds a form shown without a modal loop, so that a test can look at it between steps. A test
// calls Open first: until then `list_` is null. The list belongs to the form, and the pointer is
// only borrowed.
class RepAccessFormTest : public ::testing::Test {
 protected:
  void Open(std::string_view reports) {
    form_.LoadAccess(reports);
    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    list_ = ListOf(&form_);
    ASSERT_NE(list_, nullptr);
  }

  TRepAccessForm form_;
  QListWidget* list_ = nullptr;
};

TEST_F(RepAccessFormTest, ClickingABoxTogglesItsRowAndTheRowsBelowAndAbove) {
  Open("1.2;");
  // One ticked report out of the group leaves its title grayed.
  ASSERT_EQ(list_->item(kFuelGroupRow)->checkState(), Qt::PartiallyChecked);

  // A grayed box becomes checked, with everything below it.
  ClickBox(list_, kFuelGroupRow);
  EXPECT_EQ(list_->currentRow(), kFuelGroupRow);
  EXPECT_EQ(StatesOf(list_, 0, 34), Same(35, Qt::Checked));
  EXPECT_EQ(StatesOf(list_, 35, 74), Same(40, Qt::Unchecked));

  // A checked one becomes unchecked, never grayed.
  ClickBox(list_, kFuelGroupRow);
  EXPECT_EQ(StatesOf(list_, 0, 74), Same(75, Qt::Unchecked));
  EXPECT_EQ(form_.SaveAccess(), "NoAccess");

  ClickBox(list_, kSummaryGroupRow);
  EXPECT_EQ(StatesOf(list_, 66, 74), Same(9, Qt::Checked));
  // Ticking the title alone brings in its eight reports, written in row order.
  EXPECT_EQ(form_.SaveAccess(), "3.4;3.1;3.6;3.2;3.3;3.5;3.7;3.8;");

  ClickBox(list_, kSummaryPumpOutRow);
  EXPECT_EQ(list_->currentRow(), kSummaryPumpOutRow);
  EXPECT_EQ(list_->item(kSummaryPumpOutRow)->checkState(), Qt::Unchecked);
  EXPECT_EQ(list_->item(kSummaryGroupRow)->checkState(), Qt::PartiallyChecked);
  // Only 3.2 has gone from the text; the grayed title does not drag the other seven along.
  EXPECT_EQ(form_.SaveAccess(), "3.4;3.1;3.6;3.3;3.5;3.7;3.8;");
}

TEST_F(RepAccessFormTest, SpaceBarTogglesTheSelectedRow) {
  Open("1.2;");
  list_->setFocus();
  // The space bar acts on the current row, so the row is set before the key. The title starts
  // grayed here, and the first press must tick it as a click would.
  list_->setCurrentRow(kFuelGroupRow);
  QTest::keyClick(list_, Qt::Key_Space);
  EXPECT_EQ(StatesOf(list_, 0, 34), Same(35, Qt::Checked));

  QTest::keyClick(list_, Qt::Key_Space);
  EXPECT_EQ(StatesOf(list_, 0, 74), Same(75, Qt::Unchecked));

  // With everything unticked, one report is enough to gray its title, and the text is back to the
  // one the form was opened with.
  list_->setCurrentRow(kFuelReceiptsRow);
  QTest::keyClick(list_, Qt::Key_Space);
  EXPECT_EQ(list_->item(kFuelReceiptsRow)->checkState(), Qt::Checked);
  EXPECT_EQ(list_->item(kFuelGroupRow)->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(form_.SaveAccess(), "1.2;");
}

TEST_F(RepAccessFormTest, GroupRowsAreDrawnBoldBetweenStarsAndOthersAsTheyStand) {
  Open("");
  auto* delegate = dynamic_cast<TRepListDelegate*>(list_->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  // Row 25 is indented deeper than a report and is still drawn plain, so neither boldness nor the
  // stars depend on a row being a heading of some kind, only on its being a group title.
  const struct {
    int row;
    QString text;  // the row's own text
    QString drawn;
    bool bold;
  } rows[] = {
      {kFuelGroupRow, "Отчеты по ГСМ", "***Отчеты по ГСМ***", true},
      {kFuelReceiptsRow, "    Поступления топлива", "    Поступления топлива", false},
      {25, "            товарный раздел", "            товарный раздел", false},
      {kSummaryGroupRow, "Сводные отчеты", "***Сводные отчеты***", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    // The stars exist only in the option used for drawing; the item keeps its plain text, which a
    // screen reader gets as the row's name.
    EXPECT_EQ(list_->item(r.row)->text(), r.text);
    QStyleOptionViewItem option;
    option.initFrom(list_->viewport());
    delegate->initStyleOption(&option, list_->indexFromItem(list_->item(r.row)));
    EXPECT_EQ(option.text, r.drawn);
    EXPECT_EQ(option.font.bold(), r.bold);
    // A long title is not shortened with dots.
    EXPECT_EQ(option.textElideMode, Qt::ElideNone);
    EXPECT_GE(list_->visualItemRect(list_->item(r.row)).height(), TRepListDelegate::MinRowHeight);
  }
  // Grabbing renders the list, so the delegate's painting runs at least once.
  EXPECT_FALSE(list_->grab().isNull());
}

// A screen reader tells the three states of a row apart: a grayed group is "indeterminate",
// neither ticked nor unticked, and follows the row when the operator ticks it.
TEST_F(RepAccessFormTest, AssistiveTechnologyReadsTheThreeStatesOfARow) {
  Open("1.2;");
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(list_);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->childCount(), list_->count());
  // The state is fetched anew at each call, since the returned value is a snapshot that does not
  // follow later ticks. The null check is an EXPECT with a fallback because ASSERT cannot be used
  // in a function that returns a value.
  const auto stateOf = [&](int row) {
    QAccessibleInterface* cell = list->child(row);
    EXPECT_NE(cell, nullptr) << row;
    return cell != nullptr ? cell->state() : QAccessible::State();
  };
  struct Expected {
    int row;
    bool checked;
    bool mixed;
  };
  // With "1.2;" the four rows are the grayed title, the ticked report 1.2, its unticked neighbour
  // and a group with nothing ticked.
  for (const Expected& e : {Expected{kFuelGroupRow, false, true}, Expected{kFuelReceiptsRow, true, false},
                            Expected{kFuelReceiptsRow + 1, false, false}, Expected{kSummaryGroupRow, false, false}}) {
    const QAccessible::State state = stateOf(e.row);
    EXPECT_TRUE(state.checkable) << e.row;
    EXPECT_EQ(bool(state.checked), e.checked) << e.row;
    EXPECT_EQ(bool(state.checkStateMixed), e.mixed) << e.row;
  }
  EXPECT_EQ(list->child(kFuelReceiptsRow)->text(QAccessible::Name), list_->item(kFuelReceiptsRow)->text());
  EXPECT_EQ(list->indexOfChild(list->child(kSummaryGroupRow)), kSummaryGroupRow);
  ClickBox(list_, kFuelGroupRow);
  EXPECT_TRUE(stateOf(kFuelGroupRow).checked);
  EXPECT_FALSE(stateOf(kFuelGroupRow).checkStateMixed);
  // Toggling through the accessibility bus acts as a click on the box.
  list->child(kFuelGroupRow)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  // The title was ticked by the click above, so one toggle clears it and the reports below it.
  EXPECT_EQ(list_->item(kFuelGroupRow)->checkState(), Qt::Unchecked);
  EXPECT_EQ(list_->item(kFuelReceiptsRow)->checkState(), Qt::Unchecked);
}

TEST_F(RepAccessFormTest, LabelsButtonsAndTheirBuddyInAWindowInTheCentreOfTheScreen) {
  Open("NoAccess");
  // The lengths of both offsets are added up, so a shift of 3 right and 3 down is just within the
  // limit of 6.
  const QPoint offCentre = form_.frameGeometry().center() - form_.screen()->availableGeometry().center();
  // The frame, unknown before the window is shown, may shift it by its width.
  EXPECT_LE(offCentre.manhattanLength(), 6) << offCentre.x() << "," << offCentre.y();
  EXPECT_GE(form_.width(), 497);
  EXPECT_GE(form_.height(), 550);
  auto* label1 = FindControl<QLabel>(form_, "Label1");
  EXPECT_EQ(label1->text(), QStringLiteral("Укажите отчеты, доступные пользователю"));
  EXPECT_EQ(label1->buddy(), list_);
  EXPECT_EQ(FindControl<QLabel>(form_, "Label2")->text(),
            QStringLiteral("Для выделения группы отчетов установите флаг для заголовка группы"));
  // Open gives the form no user name, so the label still has its initial text.
  EXPECT_EQ(FindControl<QLabel>(form_, "lbUserName")->text(), QStringLiteral("USER"));
  auto* ok = FindControl<QPushButton>(form_, "btnOk");
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(FindControl<QPushButton>(form_, "btnCancel")->text(), QStringLiteral("Отмена"));
  for (const char* panel : {"Panel1", "Panel2", "Panel3", "Panel5"})
    EXPECT_NE(FindControl<QWidget>(form_, panel), nullptr);

  QSignalSpy accepted(&form_, &QDialog::accepted);
  // Return pressed in the list has to reach the default button, and must accept the dialog once,
  // not twice.
  QTest::keyClick(list_, Qt::Key_Return);
  EXPECT_EQ(accepted.count(), 1);
}

}  // namespace
