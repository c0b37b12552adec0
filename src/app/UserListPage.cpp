/*
 * Shows the web user accounts as a table and switches to an editor panel for adding or changing
 * one. A change travels from the selected row through ShowUserInEditor into the controls, back
 * through EditedFields as code page 1251 text, past CheckEditedUser, and into both the account
 * list and the table's rows. Those two are separate copies, so whatever stores or deletes here
 * must update both at the same index. EditMode, EditIndex and EditReports carry the state of the
 * open editor between button presses.
 */
#include "UserListPage.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>

#include "app/UserListModel.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "dialogs/ErrorDisplay.h"
#include "dialogs/GuiText.h"
#include "dialogs/RepAccessFrm.h"
#include "dialogs/UserIPFrm.h"
#include "model/UserEditor.h"
#include "model/UserList.h"
#include "ui_UserListPage.h"

namespace {

// The text of an editor field in code page 1251; a text the code page cannot hold is refused,
// naming the field by its caption, and nothing is stored.
std::string FieldText(const QLineEdit& field, std::string_view caption) {
  if (auto text = ToAnsi(field.text())) return std::move(*text);
  throw AppError(OutsideCodePageMessage(caption));
}

}  // namespace

// The model is a child of the page, so Qt deletes it; `users` and `resolver` are only referred to
// and must outlive the page.
TUserListPage::TUserListPage(TUserListClass& users, HostResolver& resolver, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TUserListPage>()),
      users_(users),
      resolver_(resolver),
      rows_(new TUserListModel(users, this)) {
  ui_->setupUi(this);
  ui_->panEditUser->setVisible(false);

  QTableView& view = *ui_->UserListView;
  // The model goes in before the widths: a header has no sections to resize until a model gives it
  // columns, and the selection model used below also comes from this call.
  view.setModel(rows_);
  view.horizontalHeader()->resizeSection(0, 150);
  view.horizontalHeader()->resizeSection(1, 200);
  view.horizontalHeader()->resizeSection(2, 70);
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The selected row stays marked while the list has no focus.
  QPalette palette = view.palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  view.setPalette(palette);

  connect(ui_->AddBtn, &QPushButton::clicked, this, &TUserListPage::AddBtnClick);
  connect(ui_->ChangeBtn, &QPushButton::clicked, this, &TUserListPage::ChangeBtnClick);
  connect(ui_->DelBtn, &QPushButton::clicked, this, &TUserListPage::DelBtnClick);
  connect(ui_->OKBtn, &QPushButton::clicked, this, &TUserListPage::OKBtnClick);
  connect(ui_->CancelBtn, &QPushButton::clicked, this, &TUserListPage::CancelBtnClick);
  connect(ui_->Button2, &QPushButton::clicked, this, &TUserListPage::Button2Click);
  connect(ui_->Button3, &QPushButton::clicked, this, &TUserListPage::Button3Click);
  connect(ui_->UserListView, &QAbstractItemView::doubleClicked, this, &TUserListPage::UserListViewDblClick);
}

// Defined here because the header only declares Ui::TUserListPage, and unique_ptr needs the
// complete type to delete it.
TUserListPage::~TUserListPage() = default;

// Needed after the accounts are replaced as a whole, as a merge during Save does, because the rows
// hold copies.
void TUserListPage::FillUserList() { rows_->Reset(); }

// isVisible() would be false while another tab is on view, and the main window's Save would then
// miss an unfinished edit.
bool TUserListPage::IsEditing() const { return !ui_->panEditUser->isHidden(); }

QString TUserListPage::EditedUserName() const { return ui_->edUserName->text(); }

void TUserListPage::CancelEdit() {
  if (IsEditing()) CancelBtnClick();
}

// A handled key returns without reaching the base class, which would ignore it and pass it on to
// the parent widget.
void TUserListPage::keyPressEvent(QKeyEvent* event) {
  if (IsEditing()) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: ui_->OKBtn->click(); return;
      case Qt::Key_Escape: ui_->CancelBtn->click(); return;
      default: break;
    }
  }
  QWidget::keyPressEvent(event);
}

int TUserListPage::SelectedRow() const {
  const QModelIndexList selected = ui_->UserListView->selectionModel()->selectedRows();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void TUserListPage::SetNameAndRoleEditable(bool editable) {
  ui_->edUserName->setEnabled(editable);
  ui_->cbUserType->setEnabled(editable);
}

// SetNameAndRoleEditable must come first: a disabled name field cannot take the focus, so the
// password field gets it instead.
void TUserListPage::OpenEditor() {
  ui_->Panel2->hide();
  ui_->UserListView->hide();
  ui_->panEditUser->show();
  (ui_->edUserName->isEnabled() ? ui_->edUserName : ui_->edUserPassword)->setFocus();
}

void TUserListPage::CloseEditor() {
  ui_->Panel2->show();
  ui_->UserListView->show();
  ui_->panEditUser->hide();
  // Escape may close the editor while another page of the window is on view; focus stays there.
  if (ui_->UserListView->isVisible()) ui_->UserListView->setFocus();
}

void TUserListPage::AddBtnClick() {
  RunGuarded(this, [&] {
    EditMode = emAdd;
    ui_->edUserName->clear();
    ui_->edUserPassword->clear();
    ui_->edUserConfirmPassword->clear();
    // An earlier edit of the Administrator account may have left both controls disabled.
    SetNameAndRoleEditable(true);
    OpenEditor();
    EditReports.clear();
    ui_->labAccessReports->setText(FromAnsi(AccessReportsSummary(EditReports)));
  });
}

void TUserListPage::ChangeBtnClick() {
  RunGuarded(this, [&] {
    const int row = SelectedRow();
    if (row < 0) return;
    EditMode = emChange;
    // The index stays right while the editor is open: the list is hidden, and the main window's
    // Save, which may refill the accounts, refuses until the edit ends.
    EditIndex = row;
    ShowUserInEditor(users_.GetUser(EditIndex));
    OpenEditor();
  });
}

void TUserListPage::UserListViewDblClick() { ChangeBtnClick(); }

void TUserListPage::DelBtnClick() {
  RunGuarded(this, [&] {
    const int row = SelectedRow();
    if (row < 0) return;
    users_.DeleteUser(row);
    // The same index goes from both lists: after deleting 2, former account 3 is account 2 and
    // must be row 2, or later edits would open the wrong account.
    rows_->RemoveRow(row);
    // The list selects the row that moved up; nothing stays selected, so a second press
    // deletes nothing until the operator chooses a row again.
    ui_->UserListView->selectionModel()->clear();
  });
}

void TUserListPage::ShowUserInEditor(const TUserItem& user) {
  const TUserEditorFields fields = EditorFieldsOf(user);
  ui_->edUserName->setText(FromAnsi(fields.UserName));
  ui_->edUserPassword->setText(FromAnsi(fields.Password));
  ui_->edUserConfirmPassword->setText(FromAnsi(fields.ConfirmPassword));
  ui_->edUserFullName->setText(FromAnsi(fields.FullName));
  ui_->edAddrList->setText(FromAnsi(fields.AddrList));
  ui_->cbUserType->setCurrentIndex(fields.UserType);
  SetNameAndRoleEditable(!IsAdministrator(fields.UserName));
  ui_->cbUserEnab->setChecked(fields.Enabled);
  EditReports = fields.Reports;
  ui_->labAccessReports->setText(FromAnsi(AccessReportsSummary(EditReports)));
}

// The reading order decides which field an error names: if both the full name and the address list
// hold unsupported characters, the full name is reported.
TUserEditorFields TUserListPage::EditedFields() const {
  TUserEditorFields fields;
  fields.UserName = FieldText(*ui_->edUserName, UserNameCaption());
  fields.FullName = FieldText(*ui_->edUserFullName, FullNameCaption());
  fields.Password = FieldText(*ui_->edUserPassword, PasswordCaption());
  fields.ConfirmPassword = FieldText(*ui_->edUserConfirmPassword, ConfirmPasswordCaption());
  fields.AddrList = FieldText(*ui_->edAddrList, AddrListCaption());
  fields.Reports = EditReports;
  fields.UserType = ui_->cbUserType->currentIndex();
  fields.Enabled = ui_->cbUserEnab->isChecked();
  return fields;
}

// Closing comes last, so an exception from the conversion, the check or the storing leaves the
// editor open with the operator's entries.
void TUserListPage::OKBtnClick() {
  RunGuarded(this, [&] {
    if (EditMode != emAdd && EditMode != emChange) return;
    TUserEditorFields fields = EditedFields();
    // The stored role is passed along with the choice in the box, so the role is settled from both
    // before the check and the storing.
    if (EditMode == emChange) fields.UserType = RoleToStore(fields.UserType, users_.GetUser(EditIndex).UserType);
    const auto nameTaken = [this](std::string_view userName, int exceptIndex) {
      return rows_->NameTakenByOther(userName, exceptIndex);
    };
    CheckEditedUser(nameTaken, EditMode, EditIndex, fields,
                    EditMode == emChange ? &users_.GetUser(EditIndex) : nullptr);
    StoreEditedUser(EditMode == emAdd ? -1 : EditIndex, fields);
    CloseEditor();
  });
}

void TUserListPage::CancelBtnClick() {
  // Nothing needs undoing: edits stay in the controls and EditReports until StoreEditedUser runs.
  RunGuarded(this, [&] { CloseEditor(); });
}

void TUserListPage::Button2Click() {
  RunGuarded(this, [&] {
    const std::string userName = FieldText(*ui_->edUserName, UserNameCaption());
    // The dialog works on a copy, so cancelling it leaves EditReports and its summary as they
    // were.
    std::string reports = EditReports;
    if (!EditReportAccess(this, userName, reports)) return;
    EditReports = std::move(reports);
    ui_->labAccessReports->setText(FromAnsi(AccessReportsSummary(EditReports)));
  });
}

void TUserListPage::Button3Click() {
  RunGuarded(this, [&] {
    const std::string userName = FieldText(*ui_->edUserName, UserNameCaption());
    std::string addrList = FieldText(*ui_->edAddrList, Ansi("IP-адреса"));
    if (!EditUserIPs(this, resolver_, userName, addrList)) return;
    // Only the field changes here; the account gets the addresses when the editor is accepted.
    ui_->edAddrList->setText(FromAnsi(addrList));
  });
}

void TUserListPage::StoreEditedUser(int index, const TUserEditorFields& fields) {
  // The row is written from the account read back at the returned index, so it shows what was
  // stored. An appended row matches its account only if new accounts go to the end of the list.
  const int stored = StoreUser(users_, index, fields);
  if (index < 0) {
    rows_->AppendRow(users_.GetUser(stored));
  } else {
    rows_->SetRow(stored, users_.GetUser(stored));
  }
}
