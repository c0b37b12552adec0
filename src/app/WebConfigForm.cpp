#include "WebConfigForm.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <vector>

#include "app/ProcessExit.h"
#include "app/ServiceActions.h"
#include "app/UserListPage.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "dialogs/ErrorDisplay.h"
#include "dialogs/GuiText.h"
#include "dialogs/HistoryDlg.h"
#include "dialogs/MergeDlg.h"
#include "dialogs/MessageBox.h"
#include "dialogs/PasswordDlg.h"
#include "model/AdministratorLogin.h"
#include "model/ConfigHistory.h"
#include "model/SettingRules.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "ui_ClientPage.h"
#include "ui_ServerPage.h"
#include "ui_WebConfigForm.h"

namespace {

constexpr int kClientPage = 0;
constexpr int kServerPage = 1;
constexpr int kSavedNoticeMs = 3000;

// A start-up problem: a box captioned "Ошибка" with the error icon and OK, owned by no window
// (the main window is not visible yet).
void ShowStartupError(const std::string& message) {
  QString text = FromAnsi(message);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  MessageBox::show(nullptr, QMessageBox::Critical, QStringLiteral("Ошибка"), text, QMessageBox::Ok);
}

// A text the operator typed, for a message only: a character code page 1251 lacks shows as "?".
std::string MessageText(const QString& text) {
  std::string ansi;
  for (const char32_t codePoint : text.toUcs4()) {
    const auto byte = cp1251::FromUnicode(codePoint);
    ansi += byte ? static_cast<char>(*byte) : '?';
  }
  return ansi;
}

// The main window is a plain top-level widget; assistive technology meets it as the
// application's window, with its title as its name.
QAccessibleInterface* MainWindowAccessible(const QString&, QObject* object) {
  auto* form = qobject_cast<TWebConfigForm*>(object);
  return form != nullptr ? new QAccessibleWidget(form, QAccessible::Window) : nullptr;
}

// The option of a radio group: its id, -1 when none is selected.
void SelectOption(QButtonGroup& options, int index) {
  if (QAbstractButton* button = options.button(index)) {
    button->setChecked(true);
    return;
  }
  // An exclusive group cannot be cleared button by button.
  options.setExclusive(false);
  for (QAbstractButton* button : options.buttons()) button->setChecked(false);
  options.setExclusive(true);
}

}  // namespace

TWebConfigForm::TWebConfigForm(const PlatformServices& platform, StartupReadAhead startupRead, QWidget* parent)
    : QWidget(parent),
      platform_(platform),
      ui_(std::make_unique<Ui::TWebConfigForm>()),
      clientUi_(std::make_unique<Ui::TClientPage>()),
      serverUi_(std::make_unique<Ui::TServerPage>()),
      startupRead_(std::move(startupRead)) {
  static const bool accessibleAsWindow = (QAccessible::installFactory(&MainWindowAccessible), true);
  static_cast<void>(accessibleAsWindow);
  QFont windowFont = font();
  windowFont.setPixelSize(13);
  setFont(windowFont);
  ui_->setupUi(this);
  // The pages' controls are made inside their pages once the pages are in the window, so each
  // is laid out once, in the window's font (a page that a form's setupUi makes has no parent
  // while its controls are made).
  clientUi_->setupUi(ui_->TabSheet1);
  serverUi_->setupUi(ui_->TabSheet2);
  OrderFocus();

  useDcomOptions_ = new QButtonGroup(this);
  useDcomOptions_->addButton(clientUi_->rbUseDCOM_0, 0);
  useDcomOptions_->addButton(clientUi_->rbUseDCOM_1, 1);
  periodOptions_ = new QButtonGroup(this);
  periodOptions_->addButton(serverUi_->rbPeriodAllSmena_0, 0);
  periodOptions_->addButton(serverUi_->rbPeriodAllSmena_1, 1);

  ui_->labSaved->setVisible(false);
  tmSaved_ = new QTimer(this);
  tmSaved_->setObjectName(QStringLiteral("tmSaved"));
  tmSaved_->setInterval(kSavedNoticeMs);
  addAction(ui_->acEscape);

  connect(ui_->SaveBtn, &QPushButton::clicked, this, &TWebConfigForm::SaveBtnClick);
  connect(ui_->ExitBtn, &QPushButton::clicked, this, &TWebConfigForm::ExitBtnClick);
  connect(serverUi_->Button1, &QPushButton::clicked, this, &TWebConfigForm::Button1Click);
  connect(serverUi_->btnHistory, &QPushButton::clicked, this, &TWebConfigForm::btnHistoryClick);
  connect(useDcomOptions_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) RunGuarded(this, [this] { rbUseDCOMClick(); });
  });
  connect(ui_->acEscape, &QAction::triggered, this, &TWebConfigForm::acEscapeExecute);
  connect(tmSaved_, &QTimer::timeout, this, &TWebConfigForm::tmSavedTimer);
  connect(serverUi_->labInstallService, &ClickLabel::clicked, this, &TWebConfigForm::labInstallServiceClick);
  connect(serverUi_->labUninstallService, &ClickLabel::clicked, this, &TWebConfigForm::labUninstallServiceClick);
  connect(serverUi_->Label12, &ClickLabel::clicked, this, &TWebConfigForm::Label12Click);
  connect(serverUi_->Label18, &ClickLabel::clicked, this, &TWebConfigForm::Label18Click);
  connect(serverUi_->Label22, &ClickLabel::clicked, this, &TWebConfigForm::Label22Click);

  // The users page's tab shows only once the operator asks for it (its controls are made then);
  // the client page is on view.
  ui_->PageControl1->setTabVisible(ui_->PageControl1->indexOf(ui_->tsUserList), false);
  ui_->PageControl1->setCurrentIndex(kClientPage);

  // At least 630 x 500, and never so small that the layouts would have to clip a text in this
  // platform's fonts.
  ensurePolished();
  setMinimumSize(minimumSizeHint().expandedTo(QSize(630, 500)));
}

TWebConfigForm::~TWebConfigForm() {
  // The page refers to Users, which goes before the window's children do.
  delete usersPage_;
}

void TWebConfigForm::showEvent(QShowEvent* event) {
  if (!shownOnce_) {
    shownOnce_ = true;
    if (!FormShow()) return;
    if (const QScreen* place = screen()) move(place->availableGeometry().center() - rect().center());
  }
  QWidget::showEvent(event);
}

void TWebConfigForm::OrderFocus() {
  const std::vector<QWidget*> chain{ui_->PageControl1,
                                    clientUi_->edComputerName,
                                    clientUi_->rbUseDCOM_0,
                                    clientUi_->rbUseDCOM_1,
                                    clientUi_->edClientTCPPort,
                                    serverUi_->edServerTCPPort,
                                    serverUi_->Button1,
                                    serverUi_->btnHistory,
                                    serverUi_->cbRegRequest,
                                    serverUi_->cbSvodnRep,
                                    serverUi_->rbPeriodAllSmena_0,
                                    serverUi_->rbPeriodAllSmena_1,
                                    ui_->SaveBtn,
                                    ui_->ExitBtn};
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

TUserListPage& TWebConfigForm::UsersPage() {
  if (usersPage_ == nullptr) {
    usersPage_ = new TUserListPage(Users, platform_.resolver, ui_->tsUserList);
    usersPage_->setObjectName(QStringLiteral("UserListPage"));
    usersPage_->FillUserList();
    ui_->userListLayout->addWidget(usersPage_);
    // The window is never so small that the page would have to clip a text.
    setMinimumSize(minimumSize().expandedTo(minimumSizeHint()));
  }
  return *usersPage_;
}

bool TWebConfigForm::IsEditingUser() const { return usersPage_ != nullptr && usersPage_->IsEditing(); }

bool TWebConfigForm::FormShow() {
  clientUi_->Panel1->setVisible(true);
  if (usersPage_ != nullptr) usersPage_->CancelEdit();

  GateResult result = GateResult::Refused;
  StartupGateSteps steps;
  steps.hasRights = [this] { return Startup().hasRights; };
  steps.rightsMessage = [this] { return AdminRightsMessage(platform_.root, RightsAsker::Window); };
  steps.load = [this]() -> std::optional<std::string> {
    // The accounts, the settings and the revision of one state of the store.
    StartupRead& read = Startup();
    store_ = std::move(read.store);
    if (!read.accountsLoaded) return std::nullopt;
    Users = std::move(read.users);
    if (usersPage_ != nullptr) usersPage_->FillUserList();
    if (read.settings) SettingsToControls(*read.settings);
    loadedRevision_ = read.revision;
    loaded_ = SnapshotOf(Users, ShownSettings());
    return RememberedAdministratorPassword(Users);
  };
  steps.askPassword = []() -> std::optional<std::string> {
    std::string typed;
    if (!AskAdministratorPassword(typed)) return std::nullopt;
    return typed;
  };
  steps.refuse = [](const std::string& message) { ShowStartupError(message); };
  const bool ranThrough = RunGuarded(nullptr, [&] { result = PassStartupGate(steps); });
  startup_.reset();
  if (!ranThrough || result != GateResult::Passed) {
    store_.reset();
    EndProcess(0);
    return false;
  }
  return true;
}

StartupRead& TWebConfigForm::Startup() {
  if (!startup_) {
    startup_.emplace(startupRead_.valid() ? startupRead_.get() : ReadAtStartup(platform_.root, platform_.openStore));
  }
  return *startup_;
}

void TWebConfigForm::SettingsToControls(const GeneralSettings& settings) {
  serverUi_->cbRegRequest->setChecked(settings.RegRequest);
  serverUi_->cbSvodnRep->setChecked(settings.SvodnRep);
  clientUi_->edComputerName->setText(FromAnsi(settings.ComputerName));
  SelectOption(*periodOptions_, settings.PeriodAllSmena);
  serverUi_->edServerTCPPort->setText(QString::number(settings.ServerTCPPort));
  clientUi_->edClientTCPPort->setText(QString::number(settings.ClientTCPPort));
  SelectOption(*useDcomOptions_, settings.UseDCOM ? 0 : 1);
  rbUseDCOMClick();
  ui_->PageControl1->setCurrentIndex(settings.ClientTab ? kClientPage : kServerPage);
}

GeneralSettings TWebConfigForm::ControlsToSettings() const {
  GeneralSettings settings;
  settings.RegRequest = serverUi_->cbRegRequest->isChecked();
  settings.SvodnRep = serverUi_->cbSvodnRep->isChecked();
  // The server and the client part read the name as code page 1251: a character the page
  // lacks cannot be stored without changing the name.
  const auto computerName = ToAnsi(clientUi_->edComputerName->text());
  if (!computerName) {
    throw AppError(ComputerNameOutsideCodePageMessage());
  }
  settings.ComputerName = *computerName;
  settings.PeriodAllSmena = periodOptions_->checkedId();
  settings.UseDCOM = useDcomOptions_->checkedId() == 0;
  settings.ClientTab = ui_->PageControl1->currentIndex() == kClientPage;
  return settings;
}

GeneralSettings TWebConfigForm::ShownSettings() const {
  // The port fields first, the server's before the client's, as the operator reads them.
  GeneralSettings ports;
  SetSettingFromText(ports, "ServerTCPPort", MessageText(serverUi_->edServerTCPPort->text()));
  SetSettingFromText(ports, "ClientTCPPort", MessageText(clientUi_->edClientTCPPort->text()));
  GeneralSettings settings = ControlsToSettings();
  settings.ServerTCPPort = ports.ServerTCPPort;
  settings.ClientTCPPort = ports.ClientTCPPort;
  return settings;
}

std::optional<WriteOutcome> TWebConfigForm::SaveOrMerge(GeneralSettings settings) {
  std::optional<ConfigMerge> earlier;
  std::string note;
  for (int round = 1;; ++round) {
    const WriteOutcome outcome = SaveConfigurationAt(Store(), loadedRevision_, Users, settings,
                                                     ChangeSourceOf("window"), &platform_.root, &loaded_.users, note);
    if (outcome.result != WriteResult::StoreMoved) {
      loadedRevision_ = outcome.revision;
      loaded_ = SnapshotOf(Users, settings);
      return outcome;
    }
    // Another writer stored a configuration since: the window's edits go on top of it.
    StoredConfiguration stored = LoadStoredConfiguration(Store());
    ConfigMerge merge(loaded_, SnapshotOf(Users, settings), stored.snapshot);
    if (merge.OwnEdits().empty()) {
      // Nothing of the window's own to merge: it shows what is stored.
      ShowStored(std::move(stored), settings.ClientTab);
      MessageBox::show(this, QMessageBox::Information, QStringLiteral("Varnel"),
                       QStringLiteral("Конфигурацию в хранилище изменила другая программа, а в окне изменений "
                                      "не было: объединять нечего. В окне загружена конфигурация из хранилища "
                                      "(ревизия %1).")
                           .arg(loadedRevision_),
                       QMessageBox::Ok);
      return std::nullopt;
    }
    AttributeChanges(Store(), loadedRevision_, merge);
    if (earlier) merge.KeepChoices(*earlier);
    switch (ResolveConfigMerge(this, merge, SaveMergeTexts(round))) {
      case MergeAnswer::Cancel: return std::nullopt;
      case MergeAnswer::Discard: ShowStored(std::move(stored), settings.ClientTab); return std::nullopt;
      case MergeAnswer::Merge: break;
    }
    ConfigSnapshot merged = merge.Result();
    FillList(Users, merged.users);
    if (usersPage_ != nullptr) usersPage_->FillUserList();
    SettingsToControls(merged.settings);
    settings = merged.settings;
    note = FormatText(Ansi("объединение с ревизией %s"), std::to_string(stored.revision));
    // Saved at the store's revision by the next round, or merged again if it moved on meanwhile.
    loaded_ = std::move(stored.snapshot);
    loadedRevision_ = stored.revision;
    earlier = std::move(merge);
  }
}

void TWebConfigForm::ShowStored(StoredConfiguration stored, bool clientTab) {
  FillList(Users, stored.snapshot.users);
  if (usersPage_ != nullptr) usersPage_->FillUserList();
  stored.snapshot.settings.ClientTab = clientTab;
  SettingsToControls(stored.snapshot.settings);
  loaded_ = SnapshotOf(Users, stored.snapshot.settings);
  loadedRevision_ = stored.revision;
}

Registry& TWebConfigForm::Store() {
  if (!store_) store_ = platform_.OpenStore();
  return *store_;
}

void TWebConfigForm::SaveBtnClick() {
  RunGuarded(this, [&] {
    if (IsEditingUser()) {
      throw AppError(Ansi("Сперва завершите редактирование учетной записи пользователя ") +
                     MessageText(usersPage_->EditedUserName()));
    }
    const GeneralSettings settings = ShownSettings();
    CheckSettings(settings);
    const auto saved = SaveOrMerge(settings);
    if (!saved) return;

    ui_->labSaved->setVisible(true);
    // Enabling the running timer does not restart its period.
    if (!tmSaved_->isActive()) tmSaved_->start();

    // The signal, also one an earlier change still owes, could not be written: it stays owed.
    if (saved->serverNotTold) throw AppError(*saved->serverNotTold);
  });
}

void TWebConfigForm::ExitBtnClick() {
  RunGuarded(this, [&] { close(); });
}

void TWebConfigForm::Button1Click() {
  RunGuarded(this, [&] {
    UsersPage();
    const int usersPage = ui_->PageControl1->indexOf(ui_->tsUserList);
    ui_->PageControl1->setTabVisible(usersPage, true);
    ui_->PageControl1->setCurrentIndex(usersPage);
  });
}

void TWebConfigForm::btnHistoryClick() {
  RunGuarded(this, [&] {
    if (IsEditingUser()) {
      throw AppError(Ansi("Сперва завершите редактирование учетной записи пользователя ") +
                     MessageText(usersPage_->EditedUserName()));
    }
    // The window's edits as Save would write them; unreadable ports count as edits.
    bool edited = true;
    try {
      edited = !SameButPage(SnapshotOf(Users, ShownSettings()));
    } catch (const AppError&) {
    }
    const bool clientTab = ui_->PageControl1->currentIndex() == kClientPage;
    if (ShowConfigHistory(this, {&Store(), ChangeSourceOf("window"), &platform_.root, edited})) {
      ShowStored(LoadStoredConfiguration(Store()), clientTab);
    }
  });
}

bool TWebConfigForm::SameButPage(ConfigSnapshot shown) const {
  shown.settings.ClientTab = loaded_.settings.ClientTab;
  return shown == loaded_;
}

void TWebConfigForm::rbUseDCOMClick() { clientUi_->edClientTCPPort->setEnabled(useDcomOptions_->checkedId() == 1); }

void TWebConfigForm::acEscapeExecute() {
  RunGuarded(this, [&] {
    if (IsEditingUser()) usersPage_->CancelEdit();
  });
}

void TWebConfigForm::SetSavedNoticePeriod(std::chrono::milliseconds period) { tmSaved_->setInterval(period); }

void TWebConfigForm::tmSavedTimer() {
  RunGuarded(this, [&] {
    ui_->labSaved->setVisible(false);
    tmSaved_->stop();
  });
}

void TWebConfigForm::labInstallServiceClick() { SendInstallServiceCommand(this, platform_); }

void TWebConfigForm::labUninstallServiceClick() { ConfirmAndSendUninstallServiceCommand(this, platform_); }

void TWebConfigForm::Label12Click() { OpenServiceConsoleProgram(this, platform_); }

void TWebConfigForm::Label18Click() { StartServerService(this, platform_); }

void TWebConfigForm::Label22Click() { StopServerService(this, platform_); }
