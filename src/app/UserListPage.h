// The users page of the main window: the list of web user accounts and the editor of one.
//
// Everything done here changes only the accounts in memory; the main window's Save writes them.
// Row i of the list always shows account i of the list of accounts.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class HostResolver;
class QKeyEvent;
class TUserItem;
class TUserListClass;
class TUserListModel;
struct TUserEditorFields;

namespace Ui {
class TUserListPage;
}

class TUserListPage final : public QWidget {
  Q_OBJECT

 public:
  TUserListPage(TUserListClass& users, HostResolver& resolver, QWidget* parent = nullptr);
  ~TUserListPage() override;

  // One row per account of the list, in list order, in place of any rows there were (the
  // start-up fills the list once, after loading the accounts).
  void FillUserList();
  // Whether the editor panel is open (its own visibility, whichever page is on view).
  bool IsEditing() const;
  // The text of the editor's user name field.
  QString EditedUserName() const;
  // Closes the editor without storing, as its "Отменить" button does; nothing when it is closed.
  void CancelEdit();

 protected:
  // Enter in the editor accepts it, as its default button; Escape cancels it.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AddBtnClick();
  void ChangeBtnClick();
  void DelBtnClick();
  void OKBtnClick();
  void CancelBtnClick();
  void Button2Click();
  void Button3Click();
  void UserListViewDblClick();

  // Fills the editor from an account.
  void ShowUserInEditor(const TUserItem& user);
  // Stores the editor's fields into the list of accounts and into the list's row: a new account
  // when `index` is below 0, otherwise the account at `index`.
  void StoreEditedUser(int index, const TUserEditorFields& fields);
  // The editor's fields in code page 1251; raises AppError naming the first field whose text the
  // code page cannot hold.
  TUserEditorFields EditedFields() const;
  // The row selected in the list, or -1.
  int SelectedRow() const;
  void SetNameAndRoleEditable(bool editable);
  void OpenEditor();
  void CloseEditor();

  std::unique_ptr<Ui::TUserListPage> ui_;
  TUserListClass& users_;
  HostResolver& resolver_;
  TUserListModel* rows_;

  // What the editor is open for: emNone, emAdd or emChange.
  std::uint8_t EditMode = 0;
  // The account being changed, equally its row; meaningful while EditMode is emChange.
  std::int32_t EditIndex = 0;
  // The report access text of the account in the editor (only its summary is shown).
  std::string EditReports;
};
