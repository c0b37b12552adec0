/*
 * Drives the user list page through its own widgets with simulated mouse and keyboard input, then
 * checks the widgets and the account list after each step. A test adds accounts to the fixture's
 * list, opens the page over it, selects a row, presses a button, types, and ends with "OKBtn" or
 * "CancelBtn". The page and the test work on the same account list, so an accepted edit has to
 * appear both there and in the rows. Error boxes are answered in advance and read back from the
 * message history, which outlives a single test. One test works the table model without a page,
 * and the last one takes the accounts through a store and back.
 */
#include "app/UserListPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/UserListModel.h"
#include "common/Cp1251.h"
#include "dialogs/GuiText.h"
#include "dialogs/MessageBox.h"
#include "model/UserList.h"
#include "platform/HostResolver.h"
#include "platform/PlatformServices.h"
#include "support/GuiDriver.h"
#include "support/NoHostResolver.h"
#include "support/TempRoot.h"

namespace {

// Accounts come first, then Open(): the page pointer is null until then, and the helpers that look
// up a control dereference it.
class UserListPageTest : public ::testing::Test {
 protected:
  // The history is static, shared by the tests of one process. Without clearing it, Errors() would
  // also return the boxes of earlier tests.
  void SetUp() override { MessageBox::clearHistory(); }

  // Builds the page over the accounts as they stand, one row each, and shows it.
  void Open() {
    page = std::make_unique<TUserListPage>(users, hosts);
    page->FillUserList();
    // Click() and Type() demand visible controls, and a child of a window that was not shown is
    // not visible.
    page->show();
  }

  QTableView* List() const { return FindControl<QTableView>(*page, "UserListView"); }
  QLineEdit* Edit(const char* name) const { return FindControl<QLineEdit>(*page, name); }
  // A press of the button with the mouse, as a person can make it: on a button on view and
  // enabled.
  void Click(const char* button) const {
    QPushButton* pressed = FindControl<QPushButton>(*page, button);
    // Simulated input must not reach a button that a person could not press. The assertion leaves
    // just this helper, not the calling test, so after a failure the test's later steps still run.
    ASSERT_TRUE(pressed->isVisible() && pressed->isEnabled()) << button << " cannot be pressed";
    QTest::mouseClick(pressed, Qt::LeftButton);
  }
  void Select(int row) const { List()->selectRow(row); }
  // Typing into the field with the keyboard: all of its text selected and typed over.
  void Type(const char* field, const QString& text) const {
    QLineEdit* edit = Edit(field);
    ASSERT_TRUE(edit->isVisible() && edit->isEnabled() && !edit->isReadOnly()) << field << " cannot be typed in";
    // Selecting and deleting come before the typing so that an empty text works too: Type(field,
    // QString()) leaves the field empty instead of keeping its old contents.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    TypeKeys(edit, text);
  }
  // Asks isHidden() and not isVisible(), so the answer depends on whether these two widgets were
  // hidden themselves, not on the state of their parents. It is false as soon as one of the two is
  // hidden.
  bool ListShown() const { return !List()->isHidden() && !FindControl<QWidget>(*page, "Panel2")->isHidden(); }

  QString Cell(int row, int column) const { return List()->model()->index(row, column).data().toString(); }
  // Reads column 0, so the colour and font checks below speak for the first cell of a row.
  QVariant RowData(int row, int role) const { return List()->model()->index(row, 0).data(role); }
  // The texts of every row, as the list shows them.
  std::vector<std::vector<QString>> Rows() const {
    std::vector<std::vector<QString>> rows;
    for (int r = 0; r < List()->model()->rowCount(); ++r) rows.push_back({Cell(r, 0), Cell(r, 1), Cell(r, 2)});
    return rows;
  }
  // The texts row i must show for account i.
  std::vector<std::vector<QString>> RowsOfUsers() const {
    std::vector<std::vector<QString>> rows;
    // The expected texts are worked out from the accounts at the moment of the call. Comparing
    // them with Rows() after an edit therefore exposes rows that were not brought up to date.
    for (int i = 0; i < users.Count(); ++i) {
      const TUserItem& user = users.GetUser(i);
      // The password itself is not listed, just whether there is one: "pw" gives "ЕСТЬ", an empty
      // string gives "НЕТ".
      rows.push_back({FromAnsi(user.UserName), FromAnsi(user.FullName),
                      user.Password.empty() ? QStringLiteral("НЕТ") : QStringLiteral("ЕСТЬ")});
    }
    return rows;
  }
  // The error boxes shown since the test began, by their texts.
  static std::vector<QString> Errors() {
    std::vector<QString> texts;
    for (const auto& shown : MessageBox::history()) {
      // Icon and caption are checked for each box on the way, so even a call made just to see that
      // the list is empty fails on a box of another kind.
      EXPECT_EQ(shown.icon, QMessageBox::Critical);
      EXPECT_EQ(shown.caption, QStringLiteral("Varnel: программа конфигурации"));
      texts.push_back(shown.text);
    }
    return texts;
  }
  // Presses a button that opens a modal dialog; once the dialog is open, `act` works it and must
  // close it.
  void WithDialog(const char* button, const std::function<void(QDialog&)>& act) const {
    WhileModal<QDialog>(act, [&] { Click(button); });
  }
  // Uses click() and not a mouse event: the button's visibility is not checked here, and a
  // disabled button ignores the call.
  static void Press(QDialog& dialog, const char* button) { FindControl<QPushButton>(dialog, button)->click(); }

  // Presses "Принять" expecting one error box, answered with OK.
  void AcceptRefused() const {
    // The answer has to be waiting before the press, because the box appears while the press is
    // being handled.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    Click("OKBtn");
  }

  // Members are destroyed in reverse order, so the page goes before the resolver and the accounts
  // it was built with. Keep it declared last.
  NoHostResolver hosts;
  TUserListClass users;
  std::unique_ptr<TUserListPage> page;
};

// Three accounts that differ where the tests need it: row 0 is the administrator with an address
// and a report, row 1 is enabled with the report value "NoAccess", and row 2 is disabled, without
// a password and with an empty report value. The tests name them by row number, so a changed order
// or value breaks many of them.
class UserListPageWithAccounts : public UserListPageTest {
 protected:
  void SetUp() override {
    // The override replaces the base version, so the message history is cleared here just because
    // of this call.
    UserListPageTest::SetUp();
    users.AddUser("Administrator", 0, "adm", "127.0.0.1", Ansi("Главный"), "1.2;", true);
    users.AddUser("ivanov", 2, "pw", "", Ansi("Иванов И.И."), "NoAccess", true);
    users.AddUser("petrov", 1, "", "10.*;DENY", Ansi("Петров П.П."), "", false);
    Open();
  }
};

TEST_F(UserListPageWithAccounts, RowsShowTheAccountsInListOrder) {
  EXPECT_EQ(Rows(), RowsOfUsers());
  EXPECT_EQ(Cell(0, 2), QStringLiteral("ЕСТЬ"));
  EXPECT_EQ(Cell(2, 2), QStringLiteral("НЕТ"));
  QAbstractItemModel& model = *List()->model();
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Пользователь"));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("ФИО пользователя"));
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Пароль"));
  EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(page->IsEditing());
  EXPECT_TRUE(ListShown());
  // Filling again, after the accounts were loaded anew, keeps one row per account.
  users.AddUser("loaded", 0, "", "", "", "", true);
  // The account was added behind the page's back. Filling must replace the rows, not append to
  // them: 4 rows are expected, where appending to the first 3 would give 7.
  page->FillUserList();
  EXPECT_EQ(Rows(), RowsOfUsers());
}

// Covers adding on a page where no account has been opened yet, so the editor shows its initial
// values. Adding after an account was opened starts from that account's values instead, as a later
// test shows.
TEST_F(UserListPageWithAccounts, FirstAddOffersAdministratorRoleUncheckedAndStoresTheConfirmedPassword) {
  Click("AddBtn");
  ASSERT_TRUE(page->IsEditing());
  EXPECT_FALSE(ListShown());
  EXPECT_EQ(FindControl<QComboBox>(*page, "cbUserType")->currentText(), QStringLiteral("Администратор"));
  EXPECT_FALSE(FindControl<QCheckBox>(*page, "cbUserEnab")->isChecked());
  // The label sums up the report string: empty reads "НЕ НАСТРОЕНО", "NoAccess" reads "НЕТ", and
  // the list that the report dialog returns reads "НАСТРОЕНО".
  EXPECT_EQ(FindControl<QLabel>(*page, "labAccessReports")->text(), QStringLiteral("НЕ НАСТРОЕНО"));

  Type("edUserName", QStringLiteral("Сидоров"));
  Type("edUserFullName", QStringLiteral("Сидоров С.С."));
  TypeKeys(Edit("edUserPassword"), QStringLiteral("секрет"));
  TypeKeys(Edit("edUserConfirmPassword"), QStringLiteral("секрт"));
  // The position in the role list is the number that gets stored: index 3 here is expected back as
  // UserType 3.
  FindControl<QComboBox>(*page, "cbUserType")->setCurrentIndex(3);
  FindControl<QCheckBox>(*page, "cbUserEnab")->setChecked(true);
  // A confirmation that differs is refused on adding as on changing, and nothing is added.
  MessageBox::setNextAnswer(QMessageBox::Ok);
  QTest::mouseClick(FindControl<QPushButton>(*page, "OKBtn"), Qt::LeftButton);
  EXPECT_EQ(Errors(), std::vector<QString>{QStringLiteral("Не верно подтверждение пароля.")});
  EXPECT_TRUE(page->IsEditing());
  EXPECT_EQ(users.Count(), 3);
  // The refused text stays in the field to be corrected.
  EXPECT_EQ(Edit("edUserConfirmPassword")->text(), QStringLiteral("секрт"));

  // Starts a new count, so that the empty error list below speaks for the second press alone.
  MessageBox::clearHistory();
  // Selected first so that the keys replace the wrong text; otherwise they would be added to the
  // "секрт" still standing there.
  Edit("edUserConfirmPassword")->selectAll();
  TypeKeys(Edit("edUserConfirmPassword"), QStringLiteral("секрет"));
  QTest::mouseClick(FindControl<QPushButton>(*page, "OKBtn"), Qt::LeftButton);

  EXPECT_TRUE(Errors().empty());
  EXPECT_FALSE(page->IsEditing());
  EXPECT_TRUE(ListShown());
  ASSERT_EQ(users.Count(), 4);
  // A new account goes to the end of the list: with three already there, it is number 3.
  const TUserItem& added = users.GetUser(3);
  EXPECT_EQ(added.UserName, Ansi("Сидоров"));
  EXPECT_EQ(added.FullName, Ansi("Сидоров С.С."));
  EXPECT_EQ(added.Password, Ansi("секрет"));
  EXPECT_EQ(added.UserType, 3);
  EXPECT_EQ(added.AddrList, "");
  EXPECT_EQ(added.Reports, "");
  EXPECT_TRUE(added.Enabled);
  EXPECT_EQ(Rows(), RowsOfUsers());
}

// The two passwords are compared with letter case, so "new" and "NEW" differ. Until they match,
// the editor stays open and the account keeps its old values.
TEST_F(UserListPageWithAccounts, ChangeWithDifferingConfirmationIsRefusedUntilCorrected) {
  Select(1);
  Click("ChangeBtn");
  ASSERT_TRUE(page->IsEditing());
  EXPECT_EQ(Edit("edUserName")->text(), QStringLiteral("ivanov"));
  EXPECT_EQ(Edit("edUserPassword")->text(), QStringLiteral("pw"));
  EXPECT_EQ(Edit("edUserConfirmPassword")->text(), QStringLiteral("pw"));
  EXPECT_EQ(Edit("edUserFullName")->text(), QStringLiteral("Иванов И.И."));
  EXPECT_EQ(FindControl<QComboBox>(*page, "cbUserType")->currentIndex(), 2);
  EXPECT_EQ(FindControl<QLabel>(*page, "labAccessReports")->text(), QStringLiteral("НЕТ"));

  Type("edUserFullName", QStringLiteral("Иванов Иван"));
  Type("edUserPassword", QStringLiteral("new"));
  Type("edUserConfirmPassword", QStringLiteral("NEW"));
  AcceptRefused();
  EXPECT_EQ(Errors(), std::vector<QString>{QStringLiteral("Не верно подтверждение пароля.")});
  EXPECT_TRUE(page->IsEditing());
  EXPECT_EQ(Edit("edUserConfirmPassword")->text(), QStringLiteral("NEW"));
  EXPECT_EQ(users.GetUser(1).Password, "pw");
  // Refusal is all or nothing: the new full name was acceptable by itself, yet it must not be
  // stored while the password is refused.
  EXPECT_EQ(users.GetUser(1).FullName, Ansi("Иванов И.И."));

  Type("edUserConfirmPassword", QStringLiteral("new"));
  Click("OKBtn");
  // The history was not cleared in between, so one box is the earlier refusal and shows that the
  // second press raised none.
  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_FALSE(page->IsEditing());
  EXPECT_EQ(users.GetUser(1).Password, "new");
  EXPECT_EQ(users.GetUser(1).FullName, Ansi("Иванов Иван"));
  // Report access and role were not touched in the editor and must survive the accepted change.
  EXPECT_EQ(users.GetUser(1).Reports, "NoAccess");
  EXPECT_EQ(users.GetUser(1).UserType, 2);
  EXPECT_EQ(Rows(), RowsOfUsers());
}

TEST_F(UserListPageTest, AdministratorInAnyLetterCaseKeepsNameAndRoleButCanBeDisabled) {
  users.AddUser("someone", 1, "", "", "", "", true);
  users.AddUser("ADMINistrator", 0, "a", "", "Adm", "", true);
  Open();
  // An ordinary account is opened first, to show that name and role are open to change there. The
  // lock seen on the second account then comes from that account, and its name is found in spite
  // of the mixed letter case.
  Select(0);
  Click("ChangeBtn");
  EXPECT_TRUE(Edit("edUserName")->isEnabled());
  EXPECT_TRUE(FindControl<QComboBox>(*page, "cbUserType")->isEnabled());
  Click("CancelBtn");

  Select(1);
  Click("ChangeBtn");
  EXPECT_FALSE(Edit("edUserName")->isEnabled());
  EXPECT_FALSE(FindControl<QComboBox>(*page, "cbUserType")->isEnabled());
  for (const char* name : {"edUserPassword", "edUserConfirmPassword", "edUserFullName"}) {
    EXPECT_TRUE(Edit(name)->isEnabled() && !Edit(name)->isReadOnly()) << name;
  }
  for (const char* name : {"Button2", "Button3"})
    EXPECT_TRUE(FindControl<QPushButton>(*page, name)->isEnabled()) << name;
  EXPECT_TRUE(FindControl<QCheckBox>(*page, "cbUserEnab")->isEnabled());

  Type("edUserPassword", QStringLiteral("Сложный1"));
  Type("edUserConfirmPassword", QStringLiteral("Сложный1"));
  Type("edUserFullName", QStringLiteral("Админ"));
  FindControl<QCheckBox>(*page, "cbUserEnab")->setChecked(false);
  Click("OKBtn");
  EXPECT_TRUE(Errors().empty());
  const TUserItem& admin = users.GetUser(1);
  // The stored spelling is kept and not turned into "Administrator".
  EXPECT_EQ(admin.UserName, "ADMINistrator");
  EXPECT_EQ(admin.Password, Ansi("Сложный1"));
  EXPECT_EQ(admin.FullName, Ansi("Админ"));
  EXPECT_EQ(admin.UserType, 0);
  EXPECT_FALSE(admin.Enabled);
}

// Opening the administrator locks name and role, and adding afterwards has to unlock them. The
// other fields start from the account opened last, although its editing was cancelled; name,
// passwords and report access start empty.
TEST_F(UserListPageWithAccounts, AddAfterTheAdministratorClearsNameAndPasswordsOnly) {
  Select(0);
  Click("ChangeBtn");
  Click("CancelBtn");
  Click("AddBtn");
  EXPECT_TRUE(Edit("edUserName")->isEnabled());
  EXPECT_TRUE(FindControl<QComboBox>(*page, "cbUserType")->isEnabled());
  EXPECT_EQ(Edit("edUserName")->text(), QString());
  EXPECT_EQ(Edit("edUserPassword")->text(), QString());
  EXPECT_EQ(Edit("edUserConfirmPassword")->text(), QString());
  EXPECT_EQ(Edit("edUserFullName")->text(), QStringLiteral("Главный"));
  EXPECT_EQ(Edit("edAddrList")->text(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(FindControl<QComboBox>(*page, "cbUserType")->currentIndex(), 0);
  // Ticked because the administrator is enabled; on a fresh page the same box starts unticked.
  EXPECT_TRUE(FindControl<QCheckBox>(*page, "cbUserEnab")->isChecked());
  // The report access is not carried over: the new account starts without one.
  EXPECT_EQ(FindControl<QLabel>(*page, "labAccessReports")->text(), QStringLiteral("НЕ НАСТРОЕНО"));

  Type("edUserName", QStringLiteral("new"));
  Click("OKBtn");
  const TUserItem& added = users.GetUser(users.Count() - 1);
  EXPECT_EQ(added.FullName, Ansi("Главный"));
  EXPECT_EQ(added.AddrList, "127.0.0.1");
  EXPECT_EQ(added.Reports, "");
  // Both password fields were left empty. They match, so an account without a password is
  // accepted.
  EXPECT_EQ(added.Password, "");
}

TEST_F(UserListPageWithAccounts, NothingSelectedChangeDeleteAndDoubleClickDoNothing) {
  List()->clearSelection();
  Click("ChangeBtn");
  EXPECT_FALSE(page->IsEditing());
  Click("DelBtn");
  EXPECT_EQ(users.Count(), 3);
  EXPECT_EQ(List()->model()->rowCount(), 3);
  // Aims 5 pixels from the left and 3 above the bottom of the viewport, which lies below the three
  // rows as long as the list is taller than they are.
  QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, QPoint(5, List()->viewport()->height() - 3));
  EXPECT_FALSE(page->IsEditing());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(UserListPageWithAccounts, DoubleClickOnARowChangesIt) {
  // visualRect() answers in viewport coordinates, so the mouse events below go to the viewport and
  // not to the table itself.
  const QRect row = List()->visualRect(List()->model()->index(2, 0));
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, row.center());
  QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, row.center());
  ASSERT_TRUE(page->IsEditing());
  EXPECT_EQ(page->EditedUserName(), QStringLiteral("petrov"));
  EXPECT_EQ(Edit("edAddrList")->text(), QStringLiteral("10.*;DENY"));
  EXPECT_FALSE(FindControl<QCheckBox>(*page, "cbUserEnab")->isChecked());
}

// Deleting row 0 moves ivanov from row 1 to row 0. A page that kept the old numbering would open
// or store the wrong account, which is why petrov's name is checked as well.
TEST_F(UserListPageWithAccounts, DeleteThenChangeTheRowThatMovedUp) {
  Select(0);
  Click("DelBtn");
  EXPECT_TRUE(Errors().empty());
  ASSERT_EQ(users.Count(), 2);
  EXPECT_EQ(Rows(), RowsOfUsers());
  EXPECT_EQ(Cell(0, 0), QStringLiteral("ivanov"));

  Select(0);
  Click("ChangeBtn");
  EXPECT_EQ(page->EditedUserName(), QStringLiteral("ivanov"));
  Type("edUserFullName", QStringLiteral("Moved up"));
  Click("OKBtn");
  EXPECT_EQ(users.GetUser(0).UserName, "ivanov");
  EXPECT_EQ(users.GetUser(0).FullName, "Moved up");
  EXPECT_EQ(users.GetUser(1).FullName, Ansi("Петров П.П."));
  EXPECT_EQ(Rows(), RowsOfUsers());
}

// A press of "Удалить" removes the account of the selected row and leaves no row selected, so
// pressing again, or a double click on the button, deletes nothing more.
TEST_F(UserListPageTest, DeleteLeavesNoRowSelectedSoFurtherPressesDeleteNothing) {
  users.AddUser("Administrator", 0, "adm", "", "", "", true);
  users.AddUser("ivan", 2, "", "", "", "", true);
  users.AddUser(Ansi("Оператор"), 2, "", "", "", "", true);
  Open();
  const QRect ivan = List()->visualRect(List()->model()->index(1, 0));
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, ivan.center());
  auto* del = FindControl<QPushButton>(*page, "DelBtn");
  QTest::mouseClick(del, Qt::LeftButton);
  // After the first press "Оператор" has moved up into row 1. A selection left on that row would
  // let this press, or the double click after it, delete that account too, leaving fewer than the
  // two expected.
  QTest::mouseClick(del, Qt::LeftButton);
  QTest::mouseDClick(del, Qt::LeftButton);
  ASSERT_EQ(users.Count(), 2);
  EXPECT_EQ(users.GetUser(0).UserName, "Administrator");
  EXPECT_EQ(users.GetUser(1).UserName, Ansi("Оператор"));
  EXPECT_EQ(Rows(), RowsOfUsers());
  EXPECT_TRUE(List()->selectionModel()->selectedRows().isEmpty());
  EXPECT_TRUE(Errors().empty());
}

// A stored role the list does not hold (one a newer server may know) shows as no role and is
// kept as it is until the operator chooses one.
TEST_F(UserListPageTest, RoleOutsideTheListShowsNoneAndIsKeptUntilOneIsChosen) {
  users.AddUser("odd", 7, "", "", "", "", true);
  Open();
  Select(0);
  Click("ChangeBtn");
  // The list has entries 0 to 3, so role 7 has no entry and the box shows index -1.
  EXPECT_EQ(FindControl<QComboBox>(*page, "cbUserType")->currentIndex(), -1);
  TypeKeys(Edit("edUserFullName"), QStringLiteral("Новое имя"));
  QTest::keyClick(Edit("edUserFullName"), Qt::Key_Return);
  ASSERT_FALSE(page->IsEditing());
  EXPECT_EQ(users.GetUser(0).FullName, Ansi("Новое имя"));
  // The box still stands at -1 when the edit is accepted. That index must not be stored in place
  // of the 7.
  EXPECT_EQ(users.GetUser(0).UserType, 7);

  // No new selection is made: the row stays selected after an accepted edit, so the button finds
  // it again.
  Click("ChangeBtn");
  auto* role = FindControl<QComboBox>(*page, "cbUserType");
  role->setFocus();
  // End moves to the last entry, index 3, which counts as a choice by the operator and replaces
  // the 7.
  QTest::keyClick(role, Qt::Key_End);
  EXPECT_EQ(role->currentIndex(), 3);
  Click("OKBtn");
  EXPECT_EQ(users.GetUser(0).UserType, 3);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(UserListPageWithAccounts, RowsAreDrawnByTheFirstAccountOfTheirName) {
  // An enabled account is drawn black and plain, a disabled one grey and struck out. The three
  // names differ, so each row here is the first of its name and follows its own account.
  auto color = [&](int row) { return RowData(row, Qt::ForegroundRole).value<QColor>(); };
  auto struck = [&](int row) { return RowData(row, Qt::FontRole).value<QFont>().strikeOut(); };
  EXPECT_EQ(color(1), QColor(0, 0, 0));
  EXPECT_FALSE(struck(1));
  EXPECT_EQ(color(2), QColor(128, 128, 128));
  EXPECT_TRUE(struck(2));

  Select(2);
  Click("ChangeBtn");
  FindControl<QCheckBox>(*page, "cbUserEnab")->setChecked(true);
  Click("OKBtn");
  EXPECT_EQ(color(2), QColor(0, 0, 0));
  EXPECT_FALSE(struck(2));
  EXPECT_TRUE(users.GetUser(2).Enabled);
}

// Whether the model told its views to draw the row again for its style.
bool ToldToRedraw(const QSignalSpy& changed, int row) {
  // A view learns of a changed style through dataChanged, so a right answer from data() alone
  // would leave the old drawing on the screen. The signal carries the first cell, the last cell
  // and the roles changed.
  for (const QList<QVariant>& signal : changed) {
    const auto from = signal.at(0).value<QModelIndex>();
    const auto to = signal.at(1).value<QModelIndex>();
    const auto roles = signal.at(2).value<QList<int>>();
    // Both ends of the range belong to it: a signal from row 0 to row 2 covers row 2. An empty
    // list of roles stands for all of them, so it counts as a change of colour too.
    if (from.row() <= row && row <= to.row() && (roles.isEmpty() || roles.contains(Qt::ForegroundRole))) return true;
  }
  return false;
}

TEST_F(UserListPageTest, NamesDifferingInLetterCaseTakeTheStyleOfTheFirst) {
  // The disabled account comes first, so the second row is drawn grey and struck out even though
  // its own account is enabled.
  users.AddUser("Olga", 0, "", "", "", "", false);
  users.AddUser("OLGA", 0, "", "", "", "", true);
  Open();
  for (int row : {0, 1}) {
    EXPECT_EQ(RowData(row, Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128)) << row;
    EXPECT_TRUE(RowData(row, Qt::FontRole).value<QFont>().strikeOut()) << row;
  }
  // Once the first is gone, the other is drawn by its own account, and the list is told so.
  QSignalSpy changed(List()->model(), &QAbstractItemModel::dataChanged);
  Select(0);
  Click("DelBtn");
  // OLGA has moved up to row 0 and is now the first of its name, so its own enabled state decides.
  EXPECT_EQ(RowData(0, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0));
  EXPECT_FALSE(RowData(0, Qt::FontRole).value<QFont>().strikeOut());
  EXPECT_TRUE(ToldToRedraw(changed, 0));
}

// The page refuses to give an account a name another one has, but accounts loaded with such
// names can still change: a row drawn by the first of its name follows that one's changes.
TEST(UserListModelTest, RowsOfOneNameFollowTheFirstOfThemWhenItChanges) {
  TUserListClass users;
  users.AddUser("Olga", 0, "", "", "", "", false);
  users.AddUser("ivan", 0, "", "", "", "", true);
  users.AddUser("OLGA", 0, "", "", "", "", true);
  TUserListModel rows(users);
  rows.Reset();
  const auto grey = [&](int row) {
    return rows.index(row, 0).data(Qt::ForegroundRole).value<QColor>() == QColor(128, 128, 128);
  };
  EXPECT_TRUE(grey(2));
  QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
  users.GetUser(0).Enabled = true;
  // The account is changed in the list first, then the model is told about row 0 alone. It has to
  // work out for itself that row 2, beyond the unrelated ivan, takes its style from row 0 and must
  // be redrawn.
  rows.SetRow(0, users.GetUser(0));
  EXPECT_FALSE(grey(2));
  EXPECT_TRUE(ToldToRedraw(changed, 2));

  // Renamed away, the first no longer leads the others; renamed back, it leads them again.
  changed.clear();
  users.GetUser(0).UserName = "petr";
  users.GetUser(0).Enabled = false;
  rows.SetRow(0, users.GetUser(0));
  // Row 0 is now petr and disabled, so it is grey by itself. Row 2 has become the first of its
  // name and is black, since OLGA is enabled.
  EXPECT_TRUE(grey(0));
  EXPECT_FALSE(grey(2));
  // A third spelling, "olga", still matches "OLGA". The account is still disabled, so row 2 turns
  // grey again.
  users.GetUser(0).UserName = "olga";
  rows.SetRow(0, users.GetUser(0));
  EXPECT_TRUE(grey(2));
  EXPECT_TRUE(ToldToRedraw(changed, 2));
  // The second argument is the row left out of the search. "Olga" without row 0 is still taken by
  // OLGA in row 2, "IVAN" without row 1 is free, and -1 leaves out no row, as adding an account
  // needs.
  EXPECT_TRUE(rows.NameTakenByOther("Olga", 0));
  EXPECT_FALSE(rows.NameTakenByOther("IVAN", 1));
  EXPECT_TRUE(rows.NameTakenByOther("IVAN", -1));
}

// Takes both ways out of the editor, the button while changing and CancelEdit() while adding, and
// expects neither to touch the accounts.
TEST_F(UserListPageWithAccounts, CancelStoresNothing) {
  Select(1);
  Click("ChangeBtn");
  Type("edUserName", QStringLiteral("renamed"));
  Type("edUserPassword", QStringLiteral("x"));
  Type("edUserConfirmPassword", QStringLiteral("x"));
  FindControl<QCheckBox>(*page, "cbUserEnab")->setChecked(false);
  Click("CancelBtn");
  EXPECT_FALSE(page->IsEditing());
  EXPECT_TRUE(ListShown());
  EXPECT_EQ(users.GetUser(1).UserName, "ivanov");
  EXPECT_EQ(users.GetUser(1).Password, "pw");
  EXPECT_TRUE(users.GetUser(1).Enabled);

  Click("AddBtn");
  Type("edUserName", QStringLiteral("never"));
  page->CancelEdit();
  EXPECT_FALSE(page->IsEditing());
  EXPECT_EQ(users.Count(), 3);
  EXPECT_EQ(Rows(), RowsOfUsers());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(UserListPageWithAccounts, EnterAcceptsAndEscapeCancelsTheEditor) {
  Select(1);
  Click("ChangeBtn");
  Type("edUserFullName", QStringLiteral("By Enter"));
  QTest::keyClick(Edit("edUserFullName"), Qt::Key_Return);
  EXPECT_FALSE(page->IsEditing());
  EXPECT_EQ(users.GetUser(1).FullName, "By Enter");

  // Row 1 is still selected after Enter, so the same account opens again and Escape can be checked
  // against the name that Enter stored.
  Click("ChangeBtn");
  Type("edUserFullName", QStringLiteral("By Escape"));
  QTest::keyClick(Edit("edUserFullName"), Qt::Key_Escape);
  EXPECT_FALSE(page->IsEditing());
  EXPECT_EQ(users.GetUser(1).FullName, "By Enter");
}

// Runs each reason for refusal through one loop: one box with the exact text, the editor still
// open with the typed text in it, and accounts and rows as they were.
TEST_F(UserListPageWithAccounts, AcceptRefusesAndKeepsTheEditorOpen) {
  struct Case {
    const char* what;
    int row;  // -1 adds
    const char* field;
    QString text;
    QString error;
  };
  const QString outside = QStringLiteral("中文");
  const Case cases[] = {
      {"empty name on adding", -1, "edUserName", QString(), QStringLiteral("Не указано имя пользователя.")},
      {"empty name on changing", 1, "edUserName", QString(), QStringLiteral("Не указано имя пользователя.")},
      {"name of another account on adding", -1, "edUserName", QStringLiteral("IVANOV"),
       QStringLiteral("Пользователь \"IVANOV\" уже есть в списке.")},
      {"name of another account on changing", 2, "edUserName", QStringLiteral("administrator"),
       QStringLiteral("Пользователь \"administrator\" уже есть в списке.")},
      {"name outside the code page", -1, "edUserName", outside,
       QStringLiteral("Поле \"Пользователь\" содержит символы, которых нет в кодовой странице Windows-1251.")},
      {"full name outside the code page", 1, "edUserFullName", QStringLiteral("Ivanov ✓"),
       QStringLiteral("Поле \"ФИО пользователя\" содержит символы, которых нет в кодовой странице Windows-1251.")},
      {"password outside the code page", 1, "edUserPassword", outside,
       QStringLiteral("Поле \"Пароль пользователя\" содержит символы, которых нет в кодовой странице Windows-1251.")},
      {"confirmation outside the code page", -1, "edUserConfirmPassword", outside,
       QStringLiteral("Поле \"Подтверждение пароля\" содержит символы, которых нет в кодовой странице Windows-1251.")},
  };
  const auto before = RowsOfUsers();
  for (const Case& c : cases) {
    MessageBox::clearHistory();
    if (c.row < 0) {
      Click("AddBtn");
      // A usable name goes in first, so that a case about another field is not refused for its
      // empty name. The cases about the name type over it.
      Type("edUserName", QStringLiteral("fresh"));
    } else {
      Select(c.row);
      Click("ChangeBtn");
    }
    Type(c.field, c.text);
    AcceptRefused();
    // Exactly one box per case also fixes the order of the checks: "中文" typed into just one of the
    // two password fields makes them differ as well, yet the code page is what must be reported.
    EXPECT_EQ(Errors(), std::vector<QString>{c.error}) << c.what;
    EXPECT_TRUE(page->IsEditing()) << c.what;
    EXPECT_EQ(Edit(c.field)->text(), c.text) << c.what;
    EXPECT_EQ(RowsOfUsers(), before) << c.what;
    EXPECT_EQ(Rows(), before) << c.what;
    // Closes the editor so that the next case starts from the list with its buttons in view.
    Click("CancelBtn");
  }
}

// The search for a name already in use has to leave out the account being changed; otherwise
// "IVANOV" would clash with its own "ivanov".
TEST_F(UserListPageWithAccounts, RenamingToItsOwnNameInOtherLetterCaseIsAllowed) {
  Select(1);
  Click("ChangeBtn");
  Type("edUserName", QStringLiteral("IVANOV"));
  Click("OKBtn");
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(users.GetUser(1).UserName, "IVANOV");
  EXPECT_EQ(Cell(1, 0), QStringLiteral("IVANOV"));
}

TEST_F(UserListPageWithAccounts, KeyboardOrderOfTheEditor) {
  Click("AddBtn");
  const std::vector<QString> order = {
      "edUserName", "edUserPassword", "CancelBtn",  "OKBtn",  "edUserConfirmPassword", "edUserFullName", "edAddrList",
      "cbUserType", "Button2",        "cbUserEnab", "Button3"};
  std::vector<QString> chain;
  QWidget* start = Edit("edUserName");
  for (QWidget* w = start; chain.size() < order.size(); w = w->nextInFocusChain()) {
    // The chain also holds widgets that Tab skips, hidden ones and the inner parts of compound
    // controls. Just the controls named in the list above are kept, so the others cannot upset the
    // comparison.
    if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(page.get()) &&
        order.end() != std::find(order.begin(), order.end(), w->objectName())) {
      chain.push_back(w->objectName());
    }
    // The focus chain is a ring. Stopping back at the start means that a missing control gives a
    // shorter list and a failed comparison, not an endless loop.
    if (w->nextInFocusChain() == start) break;
  }
  EXPECT_EQ(chain, order);
}

TEST_F(UserListPageWithAccounts, EveryInputHasItsLabel) {
  const std::pair<const char*, const char*> buddies[] = {
      {"Label1", "edUserName"},     {"Label6", "edUserFullName"},
      {"Label2", "edUserPassword"}, {"Label3", "edUserConfirmPassword"},
      {"Label16", "edAddrList"},    {"Label19", "cbUserType"},
  };
  for (const auto& [label, input] : buddies) {
    EXPECT_EQ(FindControl<QLabel>(*page, label)->buddy(), FindControl<QWidget>(*page, input)) << label;
  }
  // The field just displays the addresses; they are changed in the dialog behind "Button3".
  EXPECT_TRUE(Edit("edAddrList")->isReadOnly());
  EXPECT_EQ(Edit("edUserPassword")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Edit("edUserConfirmPassword")->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(FindControl<QComboBox>(*page, "cbUserType")->isEditable());
}

// Two levels of confirmation: the dialog's OK changes the editor, and the editor's OK changes the
// account. Cancelling the editor after an accepted dialog leaves the account's report string
// empty.
TEST_F(UserListPageWithAccounts, ReportAccessFromTheDialogIsKeptUntilAcceptOrCancel) {
  // petrov's access is not configured: the dialog starts with every report ticked.
  Select(2);
  Click("ChangeBtn");
  WithDialog("Button2", [](QDialog& dialog) {
    EXPECT_EQ(FindControl<QLabel>(dialog, "lbUserName")->text(), QStringLiteral("petrov"));
    Press(dialog, "btnCancel");
  });
  EXPECT_EQ(FindControl<QLabel>(*page, "labAccessReports")->text(), QStringLiteral("НЕ НАСТРОЕНО"));

  WithDialog("Button2", [](QDialog& dialog) { Press(dialog, "btnOk"); });
  EXPECT_EQ(FindControl<QLabel>(*page, "labAccessReports")->text(), QStringLiteral("НАСТРОЕНО"));
  Click("CancelBtn");
  EXPECT_EQ(users.GetUser(2).Reports, "");

  Click("ChangeBtn");
  EXPECT_EQ(FindControl<QLabel>(*page, "labAccessReports")->text(), QStringLiteral("НЕ НАСТРОЕНО"));
  WithDialog("Button2", [](QDialog& dialog) { Press(dialog, "btnOk"); });
  Click("OKBtn");
  const std::string& reports = users.GetUser(2).Reports;
  // Each report in the string is closed by a semicolon, the last one included. Checking the start
  // and the end keeps the test independent of how many reports there are.
  EXPECT_EQ(reports.substr(0, 8), "1.2;1.3;");
  EXPECT_EQ(reports.back(), ';');
  EXPECT_TRUE(Errors().empty());
}

// The two dialogs show the typed user name as it was typed, tags and all.
TEST_F(UserListPageWithAccounts, DialogsShowTheTypedUserNameAsPlainText) {
  Click("AddBtn");
  QTest::keyClicks(Edit("edUserName"), QStringLiteral("<i>ivan</i>"));
  for (const char* button : {"Button2", "Button3"}) {
    SCOPED_TRACE(button);
    WithDialog(button, [](QDialog& dialog) {
      auto* name = FindControl<QLabel>(dialog, "lbUserName");
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->text(), QStringLiteral("<i>ivan</i>"));
      // text() returns the same string whether or not the label interprets tags, so the format has
      // to be checked as well: with automatic detection the name could appear as an italic "ivan".
      EXPECT_EQ(name->textFormat(), Qt::PlainText);
      Press(dialog, "btnCancel");
    });
  }
}

TEST_F(UserListPageWithAccounts, ReportAccessOfNoReportsIsSummarisedAsNone) {
  // ivanov may open no report: the dialog starts with nothing ticked and hands that back.
  Select(1);
  Click("ChangeBtn");
  EXPECT_EQ(FindControl<QLabel>(*page, "labAccessReports")->text(), QStringLiteral("НЕТ"));
  WithDialog("Button2", [](QDialog& dialog) { Press(dialog, "btnOk"); });
  EXPECT_EQ(FindControl<QLabel>(*page, "labAccessReports")->text(), QStringLiteral("НЕТ"));
  Click("OKBtn");
  // An empty choice is stored as "NoAccess" and not as an empty string, which would read as access
  // not configured.
  EXPECT_EQ(users.GetUser(1).Reports, "NoAccess");
}

TEST_F(UserListPageWithAccounts, AddressListFromTheDialogIsKeptUntilAcceptOrCancel) {
  // Adds an address in the dialog and confirms it.
  auto addAddress = [](QDialog& dialog) {
    EXPECT_EQ(FindControl<QLabel>(dialog, "lbUserName")->text(), QStringLiteral("ivanov"));
    FindControl<QComboBox>(dialog, "cbIP")->setEditText(QStringLiteral("192.168.0.7"));
    Press(dialog, "btnAdd");
    Press(dialog, "btnOk");
  };
  Select(1);
  Click("ChangeBtn");
  WithDialog("Button3", [](QDialog& dialog) {
    FindControl<QComboBox>(dialog, "cbIP")->setEditText(QStringLiteral("10.0.0.1"));
    Press(dialog, "btnAdd");
    Press(dialog, "btnCancel");
  });
  // The address was added inside the dialog, but cancelling the dialog drops it before it reaches
  // the editor.
  EXPECT_EQ(Edit("edAddrList")->text(), QString());

  WithDialog("Button3", addAddress);
  EXPECT_EQ(Edit("edAddrList")->text(), QStringLiteral("192.168.0.7"));
  Click("CancelBtn");
  EXPECT_EQ(users.GetUser(1).AddrList, "");

  Click("ChangeBtn");
  // Reopening reads the account again, not the draft just cancelled. The dialog therefore adds to
  // an empty list, and one address is expected at the end.
  EXPECT_EQ(Edit("edAddrList")->text(), QString());
  WithDialog("Button3", addAddress);
  Click("OKBtn");
  EXPECT_EQ(users.GetUser(1).AddrList, "192.168.0.7");
  EXPECT_TRUE(Errors().empty());
}

// The accounts go through the real store: stored, loaded, edited on the page, saved, and loaded
// into a fresh list.
TEST_F(UserListPageTest, EditsReachTheStoreAndRenamedValuesDisappear) {
  TempRoot temp;
  auto store = OpenSystemStore(temp.Root());
  {
    // A separate list in its own block fills the store, so the page's accounts can come just from
    // loading.
    TUserListClass stored;
    stored.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
    stored.AddUser("ivanov", 2, "pw", "10.0.0.1=office", Ansi("Иванов"), "1.2;", true);
    stored.AddUser("petrov", 1, "p", "", Ansi("Петров"), "NoAccess", false);
    stored.AddUser("sidorov", 3, "", "", "", "", true);
    ASSERT_TRUE(stored.SaveToRegistry(*store));
  }
  ASSERT_TRUE(users.LoadFromRegistry(*store));
  Open();
  ASSERT_EQ(Rows(), RowsOfUsers());

  Select(1);  // ivanov becomes smirnov
  Click("ChangeBtn");
  Type("edUserName", QStringLiteral("smirnov"));
  Type("edUserFullName", QStringLiteral("Смирнов"));
  // Cyrillic letters, a quote, and the ";" and "=" that also occur in the report and address
  // strings: the password must come back unchanged in spite of them.
  Type("edUserPassword", QStringLiteral("Пароль;=\"1"));
  Type("edUserConfirmPassword", QStringLiteral("Пароль;=\"1"));
  FindControl<QComboBox>(*page, "cbUserType")->setCurrentIndex(1);
  FindControl<QCheckBox>(*page, "cbUserEnab")->setChecked(false);
  Click("OKBtn");
  Select(3);  // sidorov goes
  Click("DelBtn");
  Click("AddBtn");
  Type("edUserName", QStringLiteral("Кузнецов"));
  // Adding starts from the account opened last, so the field holds "Смирнов" and has to be emptied
  // for the new account.
  Type("edUserFullName", QString());
  Type("edUserPassword", QStringLiteral("k"));
  Type("edUserConfirmPassword", QStringLiteral("k"));
  FindControl<QComboBox>(*page, "cbUserType")->setCurrentIndex(2);
  Click("OKBtn");
  ASSERT_TRUE(Errors().empty());
  ASSERT_FALSE(page->IsEditing());

  // The edits so far changed the list in memory; this call is what takes them to the store.
  ASSERT_TRUE(users.SaveToRegistry(*store));
  TUserListClass loaded;
  ASSERT_TRUE(loaded.LoadFromRegistry(*store));
  // Four accounts less sidorov plus the new one is four again, so the count alone proves little
  // and each field is compared below.
  ASSERT_EQ(loaded.Count(), users.Count());
  for (int i = 0; i < users.Count(); ++i) {
    const TUserItem& want = users.GetUser(i);
    const TUserItem& got = loaded.GetUser(i);
    EXPECT_EQ(got.UserName, want.UserName) << i;
    EXPECT_EQ(got.FullName, want.FullName) << i;
    EXPECT_EQ(got.Password, want.Password) << i;
    EXPECT_EQ(got.UserType, want.UserType) << i;
    EXPECT_EQ(got.AddrList, want.AddrList) << i;
    EXPECT_EQ(got.Reports, want.Reports) << i;
    EXPECT_EQ(got.Enabled, want.Enabled) << i;
  }
  EXPECT_EQ(loaded.GetUser(1).UserName, "smirnov");
  EXPECT_EQ(loaded.GetUser(1).Password, Ansi("Пароль;=\"1"));
  // Address list and report access were stored under the old name and must follow the account to
  // the new one.
  EXPECT_EQ(loaded.GetUser(1).AddrList, "10.0.0.1=office");
  EXPECT_EQ(loaded.GetUser(1).Reports, "1.2;");
  EXPECT_EQ(loaded.GetUser(3).UserName, Ansi("Кузнецов"));
  EXPECT_EQ(loaded.GetUser(3).FullName, "");

  const auto usersKey = store->OpenKeyReadOnly(UsersKey);
  const auto infoKey = store->OpenKeyReadOnly(UsersInfoKey);
  // Both keys must open, or there would be nothing to search for the old values below.
  ASSERT_TRUE(usersKey && infoKey);
  // An account is stored as one value under its name and five more under the name with a suffix,
  // such as "ivanov$Type". Saving has to remove all six for a renamed account as well as for a
  // deleted one.
  for (const char* gone : {"ivanov", "sidorov"}) {
    EXPECT_FALSE(store->ReadValue(*usersKey, gone)) << gone;
    for (const char* suffix : {"$Type", "$Addr", "$FIO", "$Reps", "$Enab"}) {
      EXPECT_FALSE(store->ReadValue(*infoKey, std::string(gone) + suffix)) << gone << suffix;
    }
  }
}

}  // namespace
