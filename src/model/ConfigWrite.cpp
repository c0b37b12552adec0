#include "ConfigWrite.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// What a change writes, as the store takes it: every account rewritten as a whole list, or
// accounts written and removed one by one; and the eight settings.
struct Plan {
  const TUserListClass* users = nullptr;
  std::vector<const TUserItem*> written;
  // From `storedFrom` on, the stored account of each written one as the plan found it (null for
  // a new one), so that the check need not look the names up again.
  std::size_t storedFrom = SIZE_MAX;
  std::vector<const TUserItem*> storedOfWritten;
  std::vector<std::string> removed;
  const GeneralSettings* settings = nullptr;
  // The whole list made of the stored one, where accounts cannot be written one by one.
  std::shared_ptr<TUserListClass> owned;
};

// The accounts as stored, found by their names in capitals: those the front end knows, or else
// read from the store when first looked for.
class StoredAccounts {
 public:
  StoredAccounts(Registry& store, const std::vector<TUserItem>* known) : store_(store), known_(known) {}

  const TUserItem* Find(const std::string& fold) {
    if (!indexed_) Index();
    const auto found = byName_.find(fold);
    return found == byName_.end() ? nullptr : found->second;
  }

 private:
  void Index() {
    indexed_ = true;
    const auto add = [this](const TUserItem& user) { byName_.emplace(AnsiUpperCase(user.UserName), &user); };
    if (known_ != nullptr) {
      byName_.reserve(known_->size());
      for (const TUserItem& user : *known_) add(user);
      return;
    }
    loaded_.LoadFromRegistry(store_);
    byName_.reserve(loaded_.Items.size());
    for (const auto& user : loaded_.Items) add(*user);
  }

  Registry& store_;
  const std::vector<TUserItem>* known_;
  bool indexed_ = false;
  TUserListClass loaded_;
  std::unordered_map<std::string, const TUserItem*> byName_;
};

// The whole list as accounts written and removed one by one, where that leaves the store as a
// full rewrite would: the accounts kept stay in their stored order, with their names as stored
// (letter case included), and the new ones come after them. Nothing otherwise.
bool PlanInPlace(const std::vector<TUserItem>& stored, const TUserListClass& users, Plan& plan) {
  const auto& items = users.Items;
  plan.storedFrom = plan.written.size();
  plan.storedOfWritten.assign(plan.written.size(), nullptr);
  const auto write = [&plan](const TUserItem* user, const TUserItem* before) {
    plan.written.push_back(user);
    plan.storedOfWritten.push_back(before);
  };
  // Most often the names are the stored ones in their order: no look-up is needed.
  bool aligned = items.size() == stored.size();
  for (std::size_t i = 0; aligned && i < items.size(); ++i) aligned = items[i]->UserName == stored[i].UserName;
  if (aligned) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!(*items[i] == stored[i])) write(items[i].get(), &stored[i]);
    }
    return true;
  }
  std::unordered_map<std::string, std::size_t> index;
  index.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) index.emplace(AnsiUpperCase(stored[i].UserName), i);
  std::vector<bool> kept(stored.size());
  std::optional<std::size_t> last;
  bool added = false;
  for (const auto& user : items) {
    const auto found = index.find(AnsiUpperCase(user->UserName));
    if (found == index.end()) {
      added = true;
      write(user.get(), nullptr);
      continue;
    }
    const std::size_t i = found->second;
    if (added || kept[i] || (last && i < *last) || stored[i].UserName != user->UserName) return false;
    kept[i] = true;
    last = i;
    if (!(*user == stored[i])) write(user.get(), &stored[i]);
  }
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (!kept[i]) plan.removed.push_back(stored[i].UserName);
  }
  return true;
}

// The plan of the change. A whole list is written account by account where the store commits
// writes whole, the front end knows what the store holds, and what it knows has the store's
// Administrator (the loaded list gives one also where none is stored).
Plan PlanOf(Registry& store, const ConfigChange& change) {
  Plan plan;
  plan.settings = change.settings;
  if (change.users == nullptr && (change.account != nullptr || !change.removedAccount.empty()) &&
      !store.CommitsWritesWhole()) {
    // The store switches whole keys: the stored list with the one account changed.
    plan.owned = std::make_shared<TUserListClass>();
    plan.owned->LoadFromRegistry(store);
    auto& items = plan.owned->Items;
    const auto find = [&items](std::string_view name) {
      return std::find_if(items.begin(), items.end(),
                          [name](const auto& user) { return AnsiSameText(user->UserName, name); });
    };
    if (change.account != nullptr) {
      const auto found = find(change.account->UserName);
      if (found != items.end()) {
        **found = *change.account;
      } else {
        plan.owned->AddUser(TUserItem(*change.account));
      }
    }
    if (!change.removedAccount.empty()) {
      const auto found = find(change.removedAccount);
      if (found != items.end()) items.erase(found);
    }
    plan.users = plan.owned.get();
    return plan;
  }
  if (change.account != nullptr) plan.written.push_back(change.account);
  if (!change.removedAccount.empty()) plan.removed.push_back(change.removedAccount);
  if (change.users == nullptr) return plan;
  if (change.storedUsers != nullptr && store.CommitsWritesWhole()) {
    const auto key = store.OpenKeyReadOnly(UsersKey);
    const bool administratorStored = key && store.StoredValueName(*key, AdministratorName);
    bool knownAdministrator = false;
    for (const TUserItem& user : *change.storedUsers)
      knownAdministrator = knownAdministrator || IsAdministrator(user.UserName);
    if (key && administratorStored == knownAdministrator) {
      Plan inPlace = plan;
      if (PlanInPlace(*change.storedUsers, *change.users, inPlace)) return inPlace;
    }
  }
  plan.users = change.users;
  return plan;
}

void Write(Registry& store, const Plan& plan) {
  if (plan.users != nullptr && !plan.users->SaveToRegistry(store)) throw AppError(SaveRefusedMessage());
  if (plan.settings != nullptr && !SaveGeneralSettings(store, *plan.settings)) throw AppError(SaveRefusedMessage());
  for (const TUserItem* account : plan.written) SaveAccount(store, *account);
  for (const std::string& name : plan.removed) RemoveAccount(store, name);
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

void RefuseMissingAdministrator(const ConfigChange& change) {
  if (change.administratorMayGo) return;
  if (!change.fromElsewhere) RefuseAdministratorRemoval();
  throw AppError(Ansi("нет учетной записи Administrator: без нее вход в программу был бы открыт с пустым паролем"));
}

void CheckPlan(Registry& store, const ConfigChange& change, const Plan& plan) {
  StoredAccounts stored(store, change.storedUsers);
  if (plan.users != nullptr) {
    std::set<std::string> names;
    for (const auto& user : plan.users->Items) {
      std::string fold = AnsiUpperCase(user->UserName);
      CheckAccount(*user, stored.Find(fold), change.fromElsewhere);
      if (!names.insert(std::move(fold)).second) throw AppError(DuplicateUserMessage(user->UserName));
    }
    if (!names.contains(AnsiUpperCase(AdministratorName))) RefuseMissingAdministrator(change);
  }
  // Accounts written one by one: those of a whole list planned so are its names once each, as
  // stored, and new ones; one account alone is read as stored.
  std::set<std::string> added;
  for (std::size_t k = 0; k < plan.written.size(); ++k) {
    const TUserItem* account = plan.written[k];
    std::string fold = AnsiUpperCase(account->UserName);
    std::optional<TUserItem> loaded;
    const TUserItem* before = nullptr;
    if (change.storedUsers != nullptr) {
      const bool found = k >= plan.storedFrom && k < plan.storedOfWritten.size();
      before = found ? plan.storedOfWritten[k] : stored.Find(fold);
      if (!before && !added.insert(fold).second) throw AppError(DuplicateUserMessage(account->UserName));
    } else {
      loaded = LoadAccount(store, account->UserName);
      before = loaded ? &*loaded : nullptr;
    }
    CheckAccount(*account, before, change.fromElsewhere);
  }
  for (const std::string& name : plan.removed) {
    if (!IsAdministrator(name)) continue;
    if (change.users == nullptr) RefuseAdministratorRemoval();
    RefuseMissingAdministrator(change);
  }
  if (plan.settings != nullptr) CheckSettings(*plan.settings);
}

// Whether writing the plan would alter any stored value, its type, its name or the order of the
// accounts. Reads the store in one state.
bool PlanChanges(Registry& store, const Plan& plan) {
  RegistryTransaction snapshot(store, Registry::Access::Read);
  ComparingRegistry comparison(store);
  bool differs = false;
  try {
    Write(comparison, plan);
    comparison.Finish();
  } catch (const Differs&) {
    differs = true;
  }
  snapshot.Commit();
  return differs;
}

// Stores the page on view alone, in place.
void WritePageOnView(Registry& store, bool clientTab) {
  const auto key = store.OpenKey(SettingsKey);
  if (!key) throw AppError(SaveRefusedMessage());
  store.WriteBool(*key, "ClientTab", clientTab);
}

}  // namespace

bool WouldChange(Registry& store, const ConfigChange& change) { return PlanChanges(store, PlanOf(store, change)); }

void CheckChange(Registry& store, const ConfigChange& change) {
  try {
    CheckPlan(store, change, PlanOf(store, change));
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
    const ConfigChange change = prepare();
    Plan plan = PlanOf(store, change);
    try {
      CheckPlan(store, change, plan);
    } catch (const AppError& error) {
      if (change.refusalPrefix.empty()) throw;
      throw AppError(change.refusalPrefix + error.Message());
    }
    // The page on view is compared and recorded as stored; it is written on its own.
    GeneralSettings settings;
    std::optional<bool> pageOnView;
    if (plan.settings != nullptr) {
      const auto stored = LoadGeneralSettings(store);
      if (stored && stored->ClientTab != plan.settings->ClientTab) {
        pageOnView = plan.settings->ClientTab;
        settings = *plan.settings;
        settings.ClientTab = stored->ClientTab;
        plan.settings = &settings;
      }
    }
    if (PlanChanges(store, plan)) {
      outcome.result = WriteResult::Written;
      if (!request.dryRun) {
        RevisionRecorder revision(store, request.source);
        if (plan.users != nullptr) revision.ReplaceAccounts(*plan.users);
        if (plan.settings != nullptr) revision.ReplaceSettings(*plan.settings);
        for (const TUserItem* account : plan.written) revision.WriteAccount(*account);
        for (const std::string& name : plan.removed) revision.RemoveAccount(name);
        if (!change.note.empty()) revision.Note(change.note);
        Write(store, plan);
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
                                 const GeneralSettings& settings, const ChangeSource& source, const MachineRoot* root,
                                 const std::vector<TUserItem>* loaded, const std::string& note) {
  const auto whole = [&] {
    ConfigChange change;
    change.note = note;
    change.users = &users;
    change.storedUsers = loaded;
    change.settings = &settings;
    change.administratorMayGo = true;
    return change;
  };
  return WriteConfiguration(
      store, whole, {.source = source, .expected = expected, .dryRun = false, .root = root, .signalAlways = true});
}
