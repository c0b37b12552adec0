// The users page of the main window: the list of web user accounts and the editor of one.
#pragma once

#include <QWidget>
#include <memory>

class HostResolver;
class TUserListClass;

namespace Ui {
class TUserListPage;
}

class TUserListPage final : public QWidget {
  Q_OBJECT

 public:
  TUserListPage(TUserListClass& users, HostResolver& resolver, QWidget* parent = nullptr);
  ~TUserListPage() override;

  // Adds one row per account of the list, in list order (the start-up fills the list once).
  void FillUserList();
  // Whether the editor panel is open (its own visibility, whichever page is on view).
  bool IsEditing() const;
  // The text of the editor's user name field.
  QString EditedUserName() const;
  // Closes the editor without storing, as its "Отменить" button does; nothing when it is closed.
  void CancelEdit();

 private:
  std::unique_ptr<Ui::TUserListPage> ui_;
  TUserListClass& users_;
  HostResolver& resolver_;
};
