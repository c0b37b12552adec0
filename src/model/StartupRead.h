// What the window reads from the store before it asks for the Administrator's password, in the
// order of the start-up checks (AdministratorLogin.h): whether this process may write the store
// and, only when it may, the accounts, the settings and the revision, all of one state of the
// store. The program begins the read on a thread of its own as it starts, so that it overlaps the
// toolkit's start; the window takes its result when the checks come to it.
#pragma once

#include <future>
#include <memory>
#include <optional>

#include "model/GeneralSettings.h"
#include "model/StoreRevision.h"
#include "model/UserList.h"
#include "platform/HelperThread.h"
#include "platform/PlatformServices.h"

struct StartupRead {
  bool hasRights = false;  // false: nothing below was read, and the store was not opened
  std::unique_ptr<Registry> store;
  // What LoadFromRegistry returned: false when the settings key could not be opened, and then
  // nothing after the accounts was read.
  bool accountsLoaded = false;
  TUserListClass users;
  std::optional<GeneralSettings> settings;  // as LoadGeneralSettings gives them
  StoreRevision revision = 0;
};

// Reads it here and now. An error of the store (AppError) goes on to the caller.
StartupRead ReadAtStartup(const MachineRoot& root, const StoreProvider& openStore);

// The same begun on a helper thread of its own (HelperThread: never on the processor of the
// thread that begins it), and taken with get(), which waits for it and gives its error. Where no
// thread can be started, get() reads. Going without get() (or replaced), it waits for the read to
// end.
class StartupReadAhead {
 public:
  // Whether a read was begun and not yet taken.
  bool valid() const { return result_.valid(); }
  StartupRead get() { return result_.get(); }

 private:
  friend StartupReadAhead BeginReadAtStartup(const MachineRoot& root, const StoreProvider& openStore);

  std::future<StartupRead> result_;
  HelperThread reader_;  // goes first, waiting for the read
};

StartupReadAhead BeginReadAtStartup(const MachineRoot& root, const StoreProvider& openStore);
