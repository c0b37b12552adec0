// The users page inside the main window: edits on the page reach the store through the window's
// Save, which waits for the editor to close; Escape cancels the editor from any page.
#include <QAbstractItemView>
#include <QTabWidget>

#include "FormDriver.h"
#include "common/Cp1251.h"
#include "model/UserList.h"
#include "support/GuiDriver.h"

namespace {

// Drives the users page of a started main window and then reads the accounts back from the store,
// so each test follows a value from the typed field to what was stored. Accounts go into the store
// before Start. From there the order matters: Button1 opens the page, ChangeRow puts one account
// into the editor, the editor is closed by accepting or cancelling, and only then does SaveBtn
// write. Answers to message boxes are queued beforehand, and their history is counted across the
// whole test.
class UserListWindowTest : public FormFixture {
 protected:
  static void Click(const TWebConfigForm& form, const char* button) { FindControl<QPushButton>(form, button)->click(); }
  static void Type(const TWebConfigForm& form, const char* field, const QString& text) {
    FindControl<QLineEdit>(form, field)->setText(text);
  }
  static void ChangeRow(const TWebConfigForm& form, int row) {
    auto* list = FindControl<QAbstractItemView>(form, "UserListView");
    // ClearAndSelect with Rows leaves exactly one row selected, so ChangeBtn cannot act on an
    // earlier choice. Rows count from 0.
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Click(form, "ChangeBtn");
  }
};

TEST_F(UserListWindowTest, RenameOnThePageThenSaveReplacesTheStoredValues) {
  // The edited account stands in the middle, so a rename that moved or damaged a neighbour would
  // show.
  StoreUsers(root_, {{"Administrator", ""}, {"ivanov", "pw"}, {"petrov", "p"}});
  const auto form = Start(QString());
  ASSERT_EQ(exit_.Code(), -1);
  auto* pages = FindControl<QTabWidget>(*form, "PageControl1");
  Click(*form, "Button1");
  auto* editor = FindControl<QWidget>(*form, "panEditUser");

  // Escape, with the server page on view, drops the edit.
  ChangeRow(*form, 1);
  Type(*form, "edUserName", QStringLiteral("dropped"));
  pages->setCurrentIndex(1);
  QApplication::setActiveWindow(form.get());
  // Escape is a window shortcut, and Qt matches shortcuts only in an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_Escape);
  EXPECT_TRUE(editor->isHidden());
  EXPECT_EQ(pages->currentIndex(), 1);

  Click(*form, "Button1");
  ChangeRow(*form, 1);
  // Reopening the same row shows the stored name, so "dropped" never reached the list.
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edUserName")->text(), QStringLiteral("ivanov"));
  Type(*form, "edUserName", QStringLiteral("smirnov"));
  Type(*form, "edUserPassword", QStringLiteral("Новый"));
  Type(*form, "edUserConfirmPassword", QStringLiteral("Новый"));

  // Save waits for the editor.
  MessageBox::setNextAnswer(QMessageBox::Ok);
  Click(*form, "SaveBtn");
  ASSERT_EQ(MessageBox::history().size(), 1u);
  EXPECT_EQ(MessageBox::history()[0].text,
            QStringLiteral("Сперва завершите редактирование учетной записи пользователя smirnov."));
  Click(*form, "OKBtn");
  Click(*form, "SaveBtn");
  // The history was not cleared, so a count still at 1 means this Save showed no box.
  EXPECT_EQ(MessageBox::history().size(), 1u);

  auto store = OpenSystemStore(root_.Root());
  TUserListClass loaded;
  ASSERT_TRUE(loaded.LoadFromRegistry(*store));
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_EQ(loaded.GetUser(0).UserName, "Administrator");
  EXPECT_EQ(loaded.GetUser(1).UserName, "smirnov");
  // Compared as code page 1251 bytes: five for this word, where UTF-8 would need ten.
  EXPECT_EQ(loaded.GetUser(1).Password, Ansi("Новый"));
  // The rename changes UserName alone; the full name still reads as the old one.
  EXPECT_EQ(loaded.GetUser(1).FullName, "ivanov");
  EXPECT_EQ(loaded.GetUser(2).UserName, "petrov");
  EXPECT_EQ(loaded.GetUser(2).Password, "p");
  const auto users = store->OpenKeyReadOnly(UsersKey);
  const auto info = store->OpenKeyReadOnly(UsersInfoKey);
  ASSERT_TRUE(users && info);
  EXPECT_EQ(store->GetValueNames(*users), (std::vector<std::string>{"Administrator", "smirnov", "petrov"}));
  // rfind with position 0 matches only at the start, so longer value names built on the old
  // account name are caught too.
  for (const std::string& name : store->GetValueNames(*info)) EXPECT_NE(name.rfind("ivanov", 0), 0u) << name;
}

// A password that would lock the machine, typed key by key into the Administrator's editor, is
// refused naming the account; Save keeps the old one, and the window still opens with it.
TEST_F(UserListWindowTest, LockoutPasswordIsRefusedAndTheOldOneStillOpens) {
  StoreUsers(root_, {{"Administrator", "old"}, {"ivanov", "pw"}});
  {
    // The inner block destroys this window before the store is read and a second window starts.
    const auto form = Start(QStringLiteral("old"));
    ASSERT_EQ(exit_.Code(), -1);
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::mouseClick(FindControl<QPushButton>(*form, "Button1"), Qt::LeftButton);
    ChangeRow(*form, 0);
    for (const char* field : {"edUserPassword", "edUserConfirmPassword"}) {
      auto* edit = FindControl<QLineEdit>(*form, field);
      edit->setFocus();
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(edit, Qt::Key_Delete);
      // Real key events pass through whatever filtering the field has, which setText could bypass;
      // the next check proves that the asterisks got in.
      QTest::keyClicks(edit, QStringLiteral("*qlxrt*"));
      EXPECT_EQ(edit->text(), QStringLiteral("*qlxrt*"));
    }
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::keyClick(FindControl<QLineEdit>(*form, "edUserConfirmPassword"), Qt::Key_Return);
    ASSERT_EQ(MessageBox::history().size(), 1u);
    EXPECT_TRUE(
        MessageBox::history()[0].text.startsWith(QStringLiteral("Пароль пользователя \"Administrator\" не принят: ")))
        << MessageBox::history()[0].text.toStdString();
    EXPECT_FALSE(FindControl<QWidget>(*form, "panEditUser")->isHidden());  // the editor stays open
    // The editor has to close first, or Save would be refused with a second box.
    QTest::keyClick(FindControl<QLineEdit>(*form, "edUserConfirmPassword"), Qt::Key_Escape);
    QTest::mouseClick(FindControl<QPushButton>(*form, "SaveBtn"), Qt::LeftButton);
    EXPECT_EQ(MessageBox::history().size(), 1u);
  }
  TUserListClass stored;
  stored.LoadFromRegistry(*OpenSystemStore(root_.Root()));
  EXPECT_EQ(stored.GetUser(0).Password, "old");
  const auto again = Start(QStringLiteral("old"));
  EXPECT_EQ(exit_.Code(), -1);
}

}  // namespace
