// The entries varnelctl leaves in the system log: one for every change it writes (who, which
// command, how many accounts and settings, and the outcome) and one for every refused
// Administrator password. No entry holds a password or its enciphered text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class Registry;
class TUserListClass;
struct GeneralSettings;
struct PlatformServices;
struct StoreChange;

// What a change does to the store: accounts added, removed and changed (by name in any letter
// case; a renamed account is one removed and one added), and settings changed.
struct ChangeCount {
  int accountsAdded = 0;
  int accountsRemoved = 0;
  int accountsChanged = 0;
  int settingsChanged = 0;
};

ChangeCount CountChange(const TUserListClass* storedUsers, const TUserListClass* users,
                        const GeneralSettings* storedSettings, const GeneralSettings* settings);

// Runs `write` (which writes the change to the store and returns whether the store changed) and
// leaves its entry: information when something was written, an error with the reason when the
// write failed (the failure goes on to the caller). A dry run or a change that alters nothing
// leaves no entry. `command` is the command line's commands ("varnelctl user add").
bool WriteWithLogEntry(const PlatformServices& platform, std::string_view command, Registry& store,
                       const StoreChange& change, bool dryRun, const std::function<bool()>& write);

// Leaves the warning entry of a wrong Administrator password given for the command.
void LogRefusedPassword(const PlatformServices& platform, std::string_view command);
