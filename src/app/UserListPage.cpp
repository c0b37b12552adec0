#include "UserListPage.h"

#include "dialogs/GuiText.h"
#include "model/UserList.h"
#include "ui_UserListPage.h"

TUserListPage::TUserListPage(TUserListClass& users, HostResolver& resolver, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TUserListPage>()), users_(users), resolver_(resolver) {
  ui_->setupUi(this);
  ui_->panEditUser->setVisible(false);
}

TUserListPage::~TUserListPage() = default;

void TUserListPage::FillUserList() {
  for (int i = 0; i < users_.Count(); ++i) {
    const TUserItem& user = users_.GetUser(i);
    auto* row = new QTreeWidgetItem(ui_->UserListView);
    row->setText(0, FromAnsi(user.UserName));
    row->setText(1, FromAnsi(user.FullName));
    row->setText(2, user.Password.empty() ? QStringLiteral("НЕТ") : QStringLiteral("ЕСТЬ"));
  }
}

bool TUserListPage::IsEditing() const { return !ui_->panEditUser->isHidden(); }

QString TUserListPage::EditedUserName() const { return ui_->edUserName->text(); }

void TUserListPage::CancelEdit() {
  if (IsEditing()) ui_->panEditUser->setVisible(false);
}
