/*
 * Counts what a configuration change does to accounts and settings, and writes the outcome of a
 * command to the system log. CountingChange wraps the callback that prepares a change, so that the
 * count is taken while the store still holds the old state. WriteWithLogEntry runs the write and
 * reads the count afterwards, so a caller that uses both must give them the same ChangeCount
 * object.
 */
#include "SystemLogEntries.h"

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AccountEdit.h"
#include "model/ConfigDiff.h"
#include "model/ConfigWrite.h"
#include "model/GeneralSettings.h"
#include "model/UserList.h"
#include "platform/PlatformServices.h"
#include "platform/Registry.h"
#include "platform/SystemAccount.h"
#include "platform/SystemLog.h"

namespace {

// The text of an entry on one line: the system log keeps one line per entry.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

std::string CountText(const ChangeCount& count) {
  return "учетные записи: добавлено " + std::to_string(count.accountsAdded) + ", удалено " +
         std::to_string(count.accountsRemoved) + ", изменено " + std::to_string(count.accountsChanged) +
         "; параметров изменено: " + std::to_string(count.settingsChanged);
}

void Log(const PlatformServices& platform, LogLevel level, LogEvent event, const std::string& text) {
  // Without a log this does nothing, which LogRefusedPassword relies on, having no test of its
  // own. OneLine takes the joined text, so line breaks in an error message are covered too.
  if (platform.log) {
    platform.log->Write(level, event, OneLine(text + "; пользователь системы: " + cp1251::ToUtf8(SystemAccountName())));
  }
}

}  // namespace

ChangeCount CountChange(Registry& store, const ConfigChange& change) {
  ChangeCount count;
  if (change.users != nullptr || change.settings != nullptr) {
    TUserListClass storedUsers;
    // A change of settings alone leaves this list empty and compares it with itself below, so no
    // account is counted.
    if (change.users != nullptr) storedUsers.LoadFromRegistry(store);
    // When no settings can be loaded, the defaults stand in for them, and only values that differ
    // from the defaults count as changed.
    const GeneralSettings storedSettings = LoadGeneralSettings(store).value_or(GeneralSettings{});
    const ConfigDiff diff =
        CompareConfigurations(storedSettings, storedUsers, change.settings ? *change.settings : storedSettings,
                              change.users ? *change.users : storedUsers);
    for (const AccountChange& account : diff.accounts) {
      switch (account.kind) {
        case AccountChangeKind::Added: ++count.accountsAdded; break;
        case AccountChangeKind::Removed: ++count.accountsRemoved; break;
        case AccountChangeKind::Changed: ++count.accountsChanged; break;
      }
    }
    count.settingsChanged = static_cast<int>(diff.settings.size());
  }
  if (change.account != nullptr) {
    const auto users = store.OpenKeyReadOnly(UsersKey);
    // An account counts as stored when the users key holds a value of its name; otherwise it is
    // counted as added.
    const bool stored = users && store.ReadValue(*users, change.account->UserName);
    ++(stored ? count.accountsChanged : count.accountsAdded);
  }
  // Counted without asking the store whether the account is there.
  if (!change.removedAccount.empty()) ++count.accountsRemoved;
  return count;
}

ChangeCount CountOf(const AccountEdit& command) {
  ChangeCount count;
  switch (command.kind) {
    case AccountEdit::Kind::Add: count.accountsAdded = 1; break;
    case AccountEdit::Kind::Remove: count.accountsRemoved = 1; break;
    case AccountEdit::Kind::Change: count.accountsChanged = 1; break;
  }
  return count;
}

std::function<ConfigChange()> CountingChange(const PlatformServices& platform, Registry& store,
                                             const std::function<ConfigChange()>& prepare, bool dryRun,
                                             ChangeCount& count) {
  if (dryRun || !platform.log) return prepare;
  // The store, `prepare` and `count` are held by reference, so all three must outlive the returned
  // function.
  return [&store, &prepare, &count] {
    ConfigChange change = prepare();
    // The count is assigned, not added to, so a repeated run would replace the earlier figures.
    count = CountChange(store, change);
    return change;
  };
}

bool WriteWithLogEntry(const PlatformServices& platform, std::string_view command, bool dryRun,
                       const ChangeCount& count, const std::function<bool()>& write) {
  // The same condition as in CountingChange, so the count has been taken there whenever an entry
  // needs it.
  if (dryRun || !platform.log) return write();
  const std::string what = std::string(command) + ": ";
  try {
    const bool changed = write();
    // `count` is a reference that is read only after write() returns; a copy made before the call
    // would miss what the write's callback fills in.
    if (changed) Log(platform, LogLevel::Information, LogEvent::ChangeWritten, what + "записано; " + CountText(count));
    return changed;
  } catch (const AppError& error) {
    // AppError has its own handler because its message is in code page 1251 and must be converted,
    // while what() below is appended as it is.
    Log(platform, LogLevel::Error, LogEvent::ChangeFailed, what + "не записано: " + cp1251::ToUtf8(error.Message()));
    // Rethrowing without an operand keeps the exception's type, which the caller's handlers choose
    // by.
    throw;
  } catch (const std::exception& error) {
    Log(platform, LogLevel::Error, LogEvent::ChangeFailed, what + "не записано: " + error.what());
    throw;
  }
}

void LogRefusedPassword(const PlatformServices& platform, std::string_view command) {
  Log(platform, LogLevel::Warning, LogEvent::PasswordRefused,
      std::string(command) + ": отказ — неверный пароль пользователя Administrator");
}
