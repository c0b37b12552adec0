#include "UserIPFrm.h"

#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QListWidget>
#include <QPalette>
#include <QScreen>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "dialogs/ErrorDisplay.h"
#include "dialogs/FormFont.h"
#include "dialogs/GuiText.h"
#include "dialogs/MessageBox.h"
#include "model/AddressList.h"
#include "ui_UserIPFrm.h"

namespace {

// The last item of the address box's suggestions: asks for a computer name and looks it up.
QString ResolveCommandItem() { return QStringLiteral("Получить адрес..."); }

// The stored bytes of a row ride along with its shown text, so rows go back exactly as they came.
constexpr int kRowBytesRole = Qt::UserRole;

// The position of the first character of the text that code page 1251 cannot hold.
qsizetype FirstUnstorableCharacter(const QString& text, qsizetype& length) {
  for (qsizetype i = 0; i < text.size(); i += length) {
    length = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
    if (!ToAnsi(text.mid(i, length))) return i;
  }
  length = 0;
  return -1;
}

}  // namespace

TUserIPForm::TUserIPForm(HostResolver& resolver, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TUserIPForm>()), resolver_(resolver) {
  ui_->setupUi(this);
  FormCreate();
}

TUserIPForm::~TUserIPForm() = default;

void TUserIPForm::FormCreate() {
  setFont(FormFont(QFont(), kFormsFamily, 13));
  ui_->Label18->setFont(FormFont(QFont(), "MS Sans Serif", 11));
  QPalette helpPalette = ui_->Label18->palette();
  helpPalette.setColor(QPalette::WindowText, Qt::blue);
  ui_->Label18->setPalette(helpPalette);

  // The address box takes what is typed as it is: no completion from the suggestions, and no
  // typed text becomes a suggestion.
  ui_->cbIP->setCompleter(nullptr);

  // Suggestions: the two design items, this computer's own addresses, then the look-up command.
  std::vector<std::string> localAddresses;
  AddLocalAddresses(resolver_, localAddresses);
  for (const std::string& item : localAddresses) ui_->cbIP->addItem(FromAnsi(item));
  ui_->cbIP->addItem(ResolveCommandItem());
  ui_->cbIP->setCurrentIndex(-1);
  ui_->cbIP->clearEditText();

  connect(ui_->btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->clbIPs, &QAbstractItemView::clicked, this, &TUserIPForm::clbIPsClick);
  connect(ui_->clbIPs, &QListWidget::itemSelectionChanged, this, [this] {
    if (!settingRows_) clbIPsClick();
  });
  connect(ui_->cbIP, &QComboBox::activated, this, &TUserIPForm::cbIPSelect);
  connect(ui_->SpeedButton1, &QToolButton::clicked, this, &TUserIPForm::SpeedButton1Click);
  connect(ui_->btnAdd, &QPushButton::clicked, this, &TUserIPForm::btnAddClick);
  connect(ui_->btnModify, &QPushButton::clicked, this, &TUserIPForm::btnModifyClick);
  connect(ui_->btnDelete, &QPushButton::clicked, this, &TUserIPForm::btnDeleteClick);

  // The designed client size, or more where this platform's fonts need it; centred on the screen.
  layout()->activate();
  resize(QSize(524, 471).expandedTo(minimumSizeHint()));
  const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) move(screen->availableGeometry().center() - rect().center());
}

void TUserIPForm::SetUserName(std::string_view userName) { ui_->lbUserName->setText(FromAnsi(userName)); }

void TUserIPForm::LoadAddrList(std::string_view addrText) {
  const AddressList list = ::LoadAddrList(addrText);
  QRadioButton* chosen = list.deny ? ui_->rbDeniedIPs : ui_->rbAllowedIPs;
  chosen->setChecked(true);
  // The dialog opens on the chosen option, as a radio group does, so Space keeps the choice.
  chosen->setFocus();
  ShowRows(list.rows, list.rows.empty() ? -1 : 0);
  if (!list.rows.empty()) clbIPsClick();
}

std::string TUserIPForm::CollectAddrList() const {
  return ::CollectAddrList(AddressList{Rows(), ui_->rbDeniedIPs->isChecked()});
}

std::vector<std::string> TUserIPForm::Rows() const {
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(ui_->clbIPs->count()));
  for (int i = 0; i < ui_->clbIPs->count(); ++i) {
    rows.push_back(ui_->clbIPs->item(i)->data(kRowBytesRole).toByteArray().toStdString());
  }
  return rows;
}

void TUserIPForm::ShowRows(const std::vector<std::string>& rows, int selected) {
  settingRows_ = true;
  ui_->clbIPs->clear();
  for (const std::string& row : rows) {
    auto* item = new QListWidgetItem(FromAnsi(row), ui_->clbIPs);
    item->setData(kRowBytesRole, QByteArray::fromStdString(row));
  }
  settingRows_ = false;
  SelectRow(selected);
}

int TUserIPForm::SelectedRow() const {
  const QList<QListWidgetItem*> selected = ui_->clbIPs->selectedItems();
  return selected.isEmpty() ? -1 : ui_->clbIPs->row(selected.front());
}

void TUserIPForm::SelectRow(int row) {
  settingRows_ = true;
  if (row < 0) {
    ui_->clbIPs->setCurrentRow(-1);
    ui_->clbIPs->clearSelection();
  } else {
    ui_->clbIPs->setCurrentRow(row);
  }
  settingRows_ = false;
}

void TUserIPForm::clbIPsClick() {
  RunGuarded(this, [&] {
    const int row = SelectedRow();
    if (row < 0) return;
    const AddressEntry entry = SplitEntry(Rows()[static_cast<std::size_t>(row)]);
    ui_->cbIP->setEditText(FromAnsi(entry.address));
    ui_->edDesc->setText(FromAnsi(entry.description));
  });
}

void TUserIPForm::cbIPSelect(int index) {
  RunGuarded(this, [&] {
    const QString chosen = ui_->cbIP->itemText(index);
    if (chosen == ResolveCommandItem()) {
      ui_->cbIP->setCurrentIndex(-1);
      ui_->cbIP->clearEditText();
      const std::optional<QString> name = InputBox::ask(this, QStringLiteral("Определение IP-адреса"),
                                                        QStringLiteral("Введите ИМЯ компьютера:"), QString());
      if (!name) return;
      // A name the code page cannot hold cannot be looked up: as a name that is not found.
      const std::optional<std::string> ansiName = ToAnsi(*name);
      if (!ansiName) return;
      const std::string address = ResolveHostName(resolver_, *ansiName);
      if (address.empty()) return;
      PendingIP = address;
      ui_->edDesc->setText(*name);
    } else {
      const std::optional<std::string> item = ToAnsi(chosen);
      const std::optional<AddressEntry> entry = item ? SplitSuggestion(*item) : std::nullopt;
      if (!entry) return;
      PendingIP = entry->address;
      ui_->edDesc->setText(FromAnsi(entry->description));
    }
    // The box sets its text to the whole chosen item after this handler; the address replaces it
    // once that is done.
    QMetaObject::invokeMethod(this, &TUserIPForm::WMApplyPendingIP, Qt::QueuedConnection);
  });
}

void TUserIPForm::WMApplyPendingIP() { ui_->cbIP->setEditText(FromAnsi(PendingIP)); }

void TUserIPForm::SpeedButton1Click() {
  RunGuarded(this, [&] {
    ui_->cbIP->clear();
    ui_->cbIP->clearEditText();
    ui_->edDesc->clear();
  });
}

std::optional<AddressEntry> TUserIPForm::ReadEntry() {
  const QString typedAddress = ui_->cbIP->currentText();
  const std::optional<std::string> address = ToAnsi(typedAddress);
  if (!address) {
    // Refused at its first character that the code page cannot hold, unless an earlier one is.
    qsizetype length = 0;
    const qsizetype at = FirstUnstorableCharacter(typedAddress, length);
    const std::string before = ToAnsi(typedAddress.left(at)).value_or(std::string());
    if (!before.empty()) ValidateEntry(before, {});
    MessageBox::show(
        this, QMessageBox::Critical, ApplicationTitle(),
        FromAnsi(FinishErrorText(InvalidCharacterMessage("%1"))).arg(typedAddress.mid(at, length).toLower()),
        QMessageBox::Ok);
    return std::nullopt;
  }
  const std::optional<std::string> description = ToAnsi(ui_->edDesc->text());
  if (!description) {
    ValidateEntry(*address, {});
    throw AppError(Ansi("В поле \"Описание\" есть символы, которые нельзя сохранить в кодировке Windows-1251"));
  }
  ValidateEntry(*address, *description);
  return AddressEntry{*address, *description};
}

void TUserIPForm::btnAddClick() {
  RunGuarded(this, [&] {
    const std::optional<AddressEntry> entry = ReadEntry();
    if (!entry) return;
    std::vector<std::string> rows = Rows();
    const int selected = AddEntry(rows, entry->address, entry->description);
    ShowRows(rows, selected);
  });
}

void TUserIPForm::btnModifyClick() {
  RunGuarded(this, [&] {
    const std::optional<AddressEntry> entry = ReadEntry();
    if (!entry) return;
    std::vector<std::string> rows = Rows();
    const int selected = ModifyEntry(rows, SelectedRow(), entry->address, entry->description);
    ShowRows(rows, selected);
  });
}

void TUserIPForm::btnDeleteClick() {
  RunGuarded(this, [&] {
    const int row = SelectedRow();
    if (row < 0) return;
    std::vector<std::string> rows = Rows();
    const int selected = DeleteEntry(rows, row);
    ShowRows(rows, selected);
  });
}

bool EditUserIPs(QWidget* parent, HostResolver& resolver, std::string_view userName, std::string& addrList) {
  TUserIPForm form(resolver, parent);
  form.SetUserName(userName);
  form.LoadAddrList(addrList);
  if (form.exec() != QDialog::Accepted) return false;
  addrList = form.CollectAddrList();
  return true;
}
