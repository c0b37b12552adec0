// The main window: the client and server settings pages, the users page, and the bottom bar
// with Save and Close. When it is first shown it runs the start-up checks and the
// Administrator login; every failure there ends the process before the window is visible.
#pragma once

#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include "model/ConfigMerge.h"
#include "model/ConfigWrite.h"
#include "model/GeneralSettings.h"
#include "model/StartupRead.h"
#include "model/StoreRevision.h"
#include "model/UserList.h"
#include "platform/PlatformServices.h"

class QButtonGroup;
class QShowEvent;
class QTimer;
class Registry;
class TUserListPage;

namespace Ui {
class TClientPage;
class TServerPage;
class TWebConfigForm;
}  // namespace Ui

class TWebConfigForm final : public QWidget {
  Q_OBJECT

 public:
  // The start-up checks take what `startupRead` gives (BeginReadAtStartup, begun before the
  // window was made); without it they read the store themselves when the window is first shown.
  explicit TWebConfigForm(const PlatformServices& platform, StartupReadAhead startupRead = {},
                          QWidget* parent = nullptr);
  ~TWebConfigForm() override;

  // All web user accounts: loaded at start-up, edited on the users page, written by Save.
  TUserListClass Users;

  // How long the notice of a save shows (3 s unless set; tests shorten it).
  void SetSavedNoticePeriod(std::chrono::milliseconds period);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The users page, made the first time it is asked for (the operator opens it with Button1).
  TUserListPage& UsersPage();
  bool IsEditingUser() const;
  // The start-up checks and the Administrator login; false when the process was ended.
  bool FormShow();
  // The start-up read, taken the first time it is asked for.
  StartupRead& Startup();
  void SaveBtnClick();
  void ExitBtnClick();
  void Button1Click();
  // The history of the configuration; after a restore or an undo the window shows what is stored.
  void btnHistoryClick();
  // Whether `shown` is what the window loaded, the page on view aside.
  bool SameButPage(ConfigSnapshot shown) const;
  void rbUseDCOMClick();
  void acEscapeExecute();
  void tmSavedTimer();
  // The service links of the server page; they act at once, outside Save.
  void labInstallServiceClick();
  void labUninstallServiceClick();
  void Label12Click();
  void Label18Click();
  void Label22Click();

  // Tab goes through the pages' controls as they are on view, then Save and Close.
  void OrderFocus();
  void SettingsToControls(const GeneralSettings& settings);
  GeneralSettings ControlsToSettings() const;
  // The settings as Save writes them, ports included; raises AppError for a bad port.
  GeneralSettings ShownSettings() const;
  // Writes the accounts and the settings at the revision the window loaded, merging them first
  // (with the person's choices) onto whatever another writer stored since. False when the
  // person cancelled the merge (nothing was written then); else what the write did.
  std::optional<WriteOutcome> SaveOrMerge(GeneralSettings settings);
  // Shows what the store holds, in place of the window's edits, with the page on view kept.
  void ShowStored(StoredConfiguration stored, bool clientTab);
  Registry& Store();

  PlatformServices platform_;
  std::unique_ptr<Ui::TWebConfigForm> ui_;
  std::unique_ptr<Ui::TClientPage> clientUi_;
  std::unique_ptr<Ui::TServerPage> serverUi_;
  TUserListPage* usersPage_ = nullptr;
  QButtonGroup* useDcomOptions_ = nullptr;
  QButtonGroup* periodOptions_ = nullptr;
  QTimer* tmSaved_ = nullptr;
  StartupReadAhead startupRead_;
  std::optional<StartupRead> startup_;
  std::unique_ptr<Registry> store_;
  // What the window loaded (or last saved) and the store's revision then: the base of a merge.
  ConfigSnapshot loaded_;
  StoreRevision loadedRevision_ = 0;
  bool shownOnce_ = false;
};
