#include "ConfigWrite.h"

#include <map>
#include <set>
#include <string_view>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AccountRules.h"
#include "model/AccountStore.h"
#include "model/AdministratorLogin.h"
#include "model/GeneralSettings.h"
#include "model/SettingRules.h"
#include "model/UserEditor.h"
#include "model/UserList.h"
#include "platform/Registry.h"

namespace {

// Raised by the comparison at the first value that writing would change.
struct Differs {};

// Takes what a save writes and compares it, value by value, with what the store holds, without
// writing anything: a key the save deletes and writes anew must come out with the same values
// in the same order; a key it writes into must already hold each value as written. Stops at
// the first difference.
class ComparingRegistry final : public Registry {
 public:
  explicit ComparingRegistry(Registry& store) : store_(store) {}

  std::optional<RegKey> OpenKey(std::string_view path) override {
    std::string folded;
    for (const std::string_view part : SplitKeyPath(path)) folded.append(AnsiUpperCase(part)).append("\\");
    auto [it, created] = ids_.emplace(folded, static_cast<std::int64_t>(keys_.size()));
    if (created) {
      keys_.emplace_back();
      keys_.back().path = std::string(path);
    }
    return RegKey{it->second, true};
  }
  std::optional<RegKey> OpenKeyReadOnly(std::string_view path) override { return OpenKey(path); }
  bool DeleteKey(std::string_view path) override {
    Key& key = keys_[static_cast<std::size_t>(OpenKey(path)->id)];
    key.replaced = true;
    return true;
  }
  std::vector<std::string> GetValueNames(const RegKey&) override { return {}; }
  std::optional<RegValue> ReadValue(const RegKey&, std::string_view) override { return std::nullopt; }
  void WriteValue(const RegKey& handle, std::string_view name, const RegValue& value) override {
    Key& key = Load(handle);
    if (key.replaced) {
      if (key.next >= key.names.size() || key.names[key.next] != name) throw Differs{};
      ++key.next;
    }
    if (!key.stored) throw Differs{};
    const auto stored = store_.ReadValue(*key.stored, name);
    if (!stored || stored->type != value.type || stored->data != value.data) throw Differs{};
  }
  bool DeleteValue(const RegKey& handle, std::string_view name) override {
    Key& key = Load(handle);
    if (key.stored && store_.ReadValue(*key.stored, name)) throw Differs{};
    return false;
  }
  void BeginTransaction(Access) override {}
  void CommitTransaction() override {}
  void RollbackTransaction() override {}

  // After the save: a key written anew holds no value that the save did not write.
  void Finish() {
    for (Key& key : keys_) {
      if (!key.replaced) continue;
      Load(RegKey{static_cast<std::int64_t>(&key - keys_.data()), true});
      if (key.next != key.names.size()) throw Differs{};
    }
  }

 private:
  struct Key {
    std::string path;
    bool replaced = false;
    bool loaded = false;
    std::optional<RegKey> stored;
    std::vector<std::string> names;  // the stored names in order, for a key written anew
    std::size_t next = 0;
  };
  Key& Load(const RegKey& handle) {
    Key& key = keys_[static_cast<std::size_t>(handle.id)];
    if (!key.loaded) {
      key.loaded = true;
      key.stored = store_.OpenKeyReadOnly(key.path);
      if (key.replaced && key.stored) key.names = store_.GetValueNames(*key.stored);
    }
    return key;
  }

  Registry& store_;
  std::map<std::string, std::int64_t> ids_;
  std::vector<Key> keys_;
};

void Write(Registry& store, const ConfigChange& change) {
  if (change.users != nullptr && !change.users->SaveToRegistry(store)) throw AppError(SaveRefusedMessage());
  if (change.settings != nullptr && !SaveGeneralSettings(store, *change.settings)) {
    throw AppError(SaveRefusedMessage());
  }
  if (change.account != nullptr) SaveAccount(store, *change.account);
  if (!change.removedAccount.empty()) RemoveAccount(store, change.removedAccount);
}

[[noreturn]] void RefuseAdministratorRemoval() {
  throw AppError(
      Ansi("Пользователя Administrator удалить нельзя: после этого вход в программу был бы открыт "
           "с пустым паролем"));
}

// The rules of one account as it is to be stored; `stored` is the account of its name as the
// store holds it now (null for a new one).
void CheckAccount(const TUserItem& account, const TUserItem* stored, bool fromElsewhere) {
  CheckUserName(account.UserName);
  CheckStoredText(account.FullName, FullNameCaption());
  CheckStoredText(account.AddrList, AddrListCaption());
  CheckStoredText(account.Reports, Ansi("Отчеты"));
  if (stored != nullptr) CheckAdministratorKept(*stored, account.UserName, account.UserType);
  if (stored == nullptr || stored->Password != account.Password) CheckNewPassword(account.UserName, account.Password);
  if (!fromElsewhere || !IsAdministrator(account.UserName) || stored == nullptr) return;
  if (account.Password != stored->Password) {
    throw AppError(Ansi("пароль пользователя Administrator так не меняется: он остается прежним"));
  }
  if (stored->Enabled && !account.Enabled) {
    throw AppError(Ansi("пользователь Administrator остался бы отключен"));
  }
}

void CheckAccounts(Registry& store, const TUserListClass& users, const ConfigChange& change) {
  const bool fromElsewhere = change.fromElsewhere;
  TUserListClass stored;
  stored.LoadFromRegistry(store);
  std::map<std::string, const TUserItem*> storedByName;
  for (const auto& user : stored.Items) storedByName.emplace(AnsiUpperCase(user->UserName), user.get());
  std::set<std::string> names;
  for (const auto& user : users.Items) {
    const std::string key = AnsiUpperCase(user->UserName);
    if (!names.insert(key).second) throw AppError(DuplicateUserMessage(user->UserName));
    const auto found = storedByName.find(key);
    CheckAccount(*user, found == storedByName.end() ? nullptr : found->second, fromElsewhere);
  }
  if (names.contains(AnsiUpperCase(AdministratorName)) || change.administratorMayGo) return;
  if (!fromElsewhere) RefuseAdministratorRemoval();
  throw AppError(Ansi("нет учетной записи Administrator: без нее вход в программу был бы открыт с пустым паролем"));
}

// Stores the page on view alone, in place.
void WritePageOnView(Registry& store, bool clientTab) {
  const auto key = store.OpenKey(SettingsKey);
  if (!key) throw AppError(SaveRefusedMessage());
  store.WriteBool(*key, "ClientTab", clientTab);
}

}  // namespace

bool WouldChange(Registry& store, const ConfigChange& change) {
  // One state of the store for the whole comparison.
  RegistryTransaction snapshot(store, Registry::Access::Read);
  ComparingRegistry comparison(store);
  bool differs = false;
  try {
    Write(comparison, change);
    comparison.Finish();
  } catch (const Differs&) {
    differs = true;
  }
  snapshot.Commit();
  return differs;
}

void CheckChange(Registry& store, const ConfigChange& change) {
  try {
    if (!change.removedAccount.empty() && IsAdministrator(change.removedAccount)) RefuseAdministratorRemoval();
    if (change.account != nullptr) {
      const auto stored = LoadAccount(store, change.account->UserName);
      CheckAccount(*change.account, stored ? &*stored : nullptr, change.fromElsewhere);
    }
    if (change.users != nullptr) CheckAccounts(store, *change.users, change);
    if (change.settings != nullptr) CheckSettings(*change.settings);
  } catch (const AppError& error) {
    if (change.refusalPrefix.empty()) throw;
    throw AppError(change.refusalPrefix + error.Message());
  }
}

void KeepAdministratorPassword(TUserListClass& users, const std::string& storedPassword) {
  for (const auto& user : users.Items) {
    if (IsAdministrator(user->UserName)) user->Password = storedPassword;
  }
}

WriteOutcome WriteConfiguration(Registry& store, const std::function<ConfigChange()>& prepare,
                                const WriteRequest& request) {
  WriteOutcome outcome;
  {
    // Every value written belongs to a key opened in this transaction (see Access::Replace).
    RegistryTransaction transaction(store, request.dryRun ? Registry::Access::Read : Registry::Access::Replace);
    outcome.revision = ReadStoreRevision(store);
    if (request.expected && outcome.revision != *request.expected) {
      transaction.Commit();
      outcome.result = WriteResult::StoreMoved;
      return outcome;
    }
    ConfigChange change = prepare();
    CheckChange(store, change);
    // The page on view is compared and recorded as stored; it is written on its own.
    GeneralSettings settings;
    std::optional<bool> pageOnView;
    if (change.settings != nullptr) {
      const auto stored = LoadGeneralSettings(store);
      if (stored && stored->ClientTab != change.settings->ClientTab) {
        pageOnView = change.settings->ClientTab;
        settings = *change.settings;
        settings.ClientTab = stored->ClientTab;
        change.settings = &settings;
      }
    }
    if (WouldChange(store, change)) {
      outcome.result = WriteResult::Written;
      if (!request.dryRun) {
        RevisionRecorder revision(store, request.source);
        if (change.users != nullptr) revision.ReplaceAccounts(*change.users);
        if (change.settings != nullptr) revision.ReplaceSettings(*change.settings);
        if (change.account != nullptr) revision.WriteAccount(*change.account);
        if (!change.removedAccount.empty()) revision.RemoveAccount(change.removedAccount);
        if (!change.note.empty()) revision.Note(change.note);
        Write(store, change);
        outcome.revision = revision.Commit();
      }
    } else if (pageOnView) {
      outcome.result = WriteResult::PageOnView;
    }
    if (pageOnView && !request.dryRun) WritePageOnView(store, *pageOnView);
    transaction.Commit();
  }
  if (!request.dryRun && request.root != nullptr) {
    outcome.serverNotTold =
        TellServer(store, *request.root, request.signalAlways || outcome.result == WriteResult::Written);
  }
  return outcome;
}

WriteOutcome SaveConfigurationAt(Registry& store, StoreRevision expected, const TUserListClass& users,
                                 const GeneralSettings& settings, const ChangeSource& source, const MachineRoot* root) {
  const auto whole = [&] {
    ConfigChange change;
    change.users = &users;
    change.settings = &settings;
    change.administratorMayGo = true;
    return change;
  };
  return WriteConfiguration(
      store, whole, {.source = source, .expected = expected, .dryRun = false, .root = root, .signalAlways = true});
}
