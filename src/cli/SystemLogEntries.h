// The entries varnelctl leaves in the system log: one for every change it writes (who, which
// command, how many accounts and settings, and the outcome) and one for every refused
// Administrator password. No entry holds a password or its enciphered text.
#pragma once

#include <functional>
#include <string_view>

class Registry;
struct AccountEdit;
struct PlatformServices;
struct ConfigChange;

// What a change does to the store: accounts added, removed and changed, and settings changed.
// Where a whole list replaces the accounts, they are matched by name in any letter case (a
// renamed account is one removed and one added); a command on one account counts that one.
struct ChangeCount {
  int accountsAdded = 0;
  int accountsRemoved = 0;
  int accountsChanged = 0;
  int settingsChanged = 0;
};

// The count of a change about to be written, from what the store holds before it.
ChangeCount CountChange(Registry& store, const ConfigChange& change);
// The count of a command on one account, should it write.
ChangeCount CountOf(const AccountEdit& command);

// `prepare`, which gives the change inside the write's transaction, also counting that change
// into `count` there, when an entry is to be written (a log is at hand, no dry run).
std::function<ConfigChange()> CountingChange(const PlatformServices& platform, Registry& store,
                                             const std::function<ConfigChange()>& prepare, bool dryRun,
                                             ChangeCount& count);

// Runs `write` (which writes a change and returns whether the store changed) and leaves its
// entry: information with the count when something was written, an error with the reason when
// the command failed (the failure goes on to the caller). A dry run or a change that alters
// nothing leaves no entry. `command` names the command: "varnelctl user add".
bool WriteWithLogEntry(const PlatformServices& platform, std::string_view command, bool dryRun,
                       const ChangeCount& count, const std::function<bool()>& write);

// Leaves the warning entry of a wrong Administrator password given for the command.
void LogRefusedPassword(const PlatformServices& platform, std::string_view command);
