// What the start-up reads before the main window is shown: whether this process may write the
// store, the store itself, its accounts and the general settings. It needs no display, so the
// program reads it on a thread of its own while Qt connects to the display and the window is
// built; the window then goes through it in the order of the start-up's checks.
#pragma once

#include <exception>
#include <memory>
#include <optional>

#include "model/GeneralSettings.h"
#include "model/UserList.h"
#include "platform/PlatformServices.h"

struct StartupData {
  bool adminRights = false;
  std::unique_ptr<Registry> store;
  // Whether the settings key could be opened for writing (the result of the accounts' load).
  bool usersLoaded = false;
  TUserListClass users;
  std::optional<GeneralSettings> settings;
  // The error that ended the reading: opening the store or loading the accounts ...
  std::exception_ptr failure;
  // ... or, after the accounts were read, loading the settings.
  std::exception_ptr settingsFailure;
};

// Reads in the start-up's order and stops at the first step that fails. The errors are kept,
// not handled: the window raises each one where the start-up meets it.
std::unique_ptr<StartupData> ReadStartupData(const PlatformServices& platform);
