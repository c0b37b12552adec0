#include "StoreChange.h"

#include <map>
#include <string_view>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AccountStore.h"
#include "model/ConfigHistory.h"
#include "model/GeneralSettings.h"
#include "model/StoreRevision.h"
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

void Write(Registry& store, const StoreChange& change) {
  if (change.users != nullptr && !change.users->SaveToRegistry(store)) throw AppError(SaveRefusedMessage());
  if (change.settings != nullptr && !SaveGeneralSettings(store, *change.settings)) {
    throw AppError(SaveRefusedMessage());
  }
  if (change.account != nullptr) SaveAccount(store, *change.account);
  if (!change.removedAccount.empty()) RemoveAccount(store, change.removedAccount);
}

}  // namespace

bool WouldChange(Registry& store, const StoreChange& change) {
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

bool ApplyChange(Registry& store, const std::function<StoreChange()>& prepare, bool dryRun,
                 const ChangeSource& source) {
  // Every value written belongs to a key opened in this transaction (see Access::Replace).
  RegistryTransaction transaction(store, dryRun ? Registry::Access::Read : Registry::Access::Replace);
  const StoreChange change = prepare();
  const bool changes = WouldChange(store, change);
  if (changes && !dryRun) {
    RevisionRecorder revision(store, source);
    if (change.users != nullptr) revision.ReplaceAccounts(*change.users);
    if (change.settings != nullptr) revision.ReplaceSettings(*change.settings);
    if (change.account != nullptr) revision.WriteAccount(*change.account);
    if (!change.removedAccount.empty()) revision.RemoveAccount(change.removedAccount);
    if (!change.note.empty()) revision.Note(change.note);
    Write(store, change);
    revision.Commit();
  }
  transaction.Commit();
  return changes;
}
