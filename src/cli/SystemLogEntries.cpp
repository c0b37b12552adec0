#include "SystemLogEntries.h"

#include <map>

#include "cli/StoreChange.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/GeneralSettings.h"
#include "model/UserList.h"
#include "platform/PlatformServices.h"
#include "platform/SystemLog.h"

namespace {

bool SameAccount(const TUserItem& a, const TUserItem& b) {
  return a.UserName == b.UserName && a.FullName == b.FullName && a.Password == b.Password &&
         a.UserType == b.UserType && a.AddrList == b.AddrList && a.Reports == b.Reports && a.Enabled == b.Enabled;
}

int CountSettings(const GeneralSettings& a, const GeneralSettings& b) {
  return (a.RegRequest != b.RegRequest) + (a.SvodnRep != b.SvodnRep) + (a.ComputerName != b.ComputerName) +
         (a.PeriodAllSmena != b.PeriodAllSmena) + (a.ServerTCPPort != b.ServerTCPPort) +
         (a.ClientTCPPort != b.ClientTCPPort) + (a.UseDCOM != b.UseDCOM) + (a.ClientTab != b.ClientTab);
}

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
  if (platform.log) {
    platform.log->Write(level, event, OneLine(text + "; пользователь системы: " + CurrentAccountName()));
  }
}

}  // namespace

ChangeCount CountChange(const TUserListClass* storedUsers, const TUserListClass* users,
                        const GeneralSettings* storedSettings, const GeneralSettings* settings) {
  ChangeCount count;
  if (storedUsers != nullptr && users != nullptr) {
    std::map<std::string, const TUserItem*> stored;
    for (const auto& user : storedUsers->Items) stored.emplace(AnsiUpperCase(user->UserName), user.get());
    for (const auto& user : users->Items) {
      const auto found = stored.find(AnsiUpperCase(user->UserName));
      if (found == stored.end()) {
        ++count.accountsAdded;
        continue;
      }
      if (!SameAccount(*found->second, *user)) ++count.accountsChanged;
      stored.erase(found);
    }
    count.accountsRemoved = static_cast<int>(stored.size());
  }
  if (storedSettings != nullptr && settings != nullptr) count.settingsChanged = CountSettings(*storedSettings, *settings);
  return count;
}

bool WriteWithLogEntry(const PlatformServices& platform, std::string_view command, Registry& store,
                       const StoreChange& change, bool dryRun, const std::function<bool()>& write) {
  if (dryRun || !platform.log) return write();
  // What the change replaces, read before it is written.
  TUserListClass storedUsers;
  if (change.users != nullptr) storedUsers.LoadFromRegistry(store);
  const GeneralSettings storedSettings = LoadGeneralSettings(store).value_or(GeneralSettings{});
  const ChangeCount count = CountChange(change.users ? &storedUsers : nullptr, change.users,
                                        change.settings ? &storedSettings : nullptr, change.settings);
  const std::string what = std::string(command) + ": ";
  try {
    const bool changed = write();
    if (changed) Log(platform, LogLevel::Information, LogEvent::ChangeWritten, what + "записано; " + CountText(count));
    return changed;
  } catch (const AppError& error) {
    Log(platform, LogLevel::Error, LogEvent::ChangeFailed,
        what + "не записано (" + cp1251::ToUtf8(error.Message()) + "); " + CountText(count));
    throw;
  } catch (const std::exception& error) {
    Log(platform, LogLevel::Error, LogEvent::ChangeFailed,
        what + "не записано (" + error.what() + "); " + CountText(count));
    throw;
  }
}

void LogRefusedPassword(const PlatformServices& platform, std::string_view command) {
  Log(platform, LogLevel::Warning, LogEvent::PasswordRefused,
      std::string(command) + ": отказ — неверный пароль пользователя Administrator");
}
