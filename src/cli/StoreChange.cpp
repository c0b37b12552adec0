#include "StoreChange.h"

#include <array>
#include <string_view>

#include "cli/MemoryRegistry.h"
#include "common/AppError.h"
#include "model/GeneralSettings.h"
#include "model/UserList.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"

namespace {

constexpr std::array<std::string_view, 8> kSettingNames = {"RegRequest",    "SvodnRep",      "ComputerName",
                                                           "PeriodAllSmena", "ServerTCPPort", "ClientTCPPort",
                                                           "UseDCOM",       "ClientTab"};

bool SameValue(const std::optional<RegValue>& a, const std::optional<RegValue>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->type == b->type && a->data == b->data);
}

// Whether the key holds exactly the values of the written one: the same names, in the same
// order, with the same types and data.
bool SameKey(Registry& store, std::string_view path, MemoryRegistry& written) {
  const auto expected = written.OpenKeyReadOnly(path);
  const auto actual = store.OpenKeyReadOnly(path);
  if (!expected || !actual) return expected.has_value() == actual.has_value();
  const std::vector<std::string> names = written.GetValueNames(*expected);
  if (store.GetValueNames(*actual) != names) return false;
  for (const std::string& name : names) {
    if (!SameValue(store.ReadValue(*actual, name), written.ReadValue(*expected, name))) return false;
  }
  return true;
}

void Write(Registry& store, const StoreChange& change) {
  if (change.users != nullptr && !change.users->SaveToRegistry(store)) throw AppError(SaveRefusedMessage());
  if (change.settings != nullptr && !SaveGeneralSettings(store, *change.settings)) {
    throw AppError(SaveRefusedMessage());
  }
}

}  // namespace

bool WouldChange(Registry& store, const StoreChange& change) {
  MemoryRegistry written;
  Write(written, change);
  // One state of the store for the whole comparison.
  RegistryTransaction snapshot(store, Registry::Access::Read);
  bool same = true;
  if (change.users != nullptr) same = SameKey(store, UsersKey, written) && SameKey(store, UsersInfoKey, written);
  if (same && change.settings != nullptr) {
    const auto expected = written.OpenKeyReadOnly(SettingsKey);
    const auto actual = store.OpenKeyReadOnly(SettingsKey);
    same = actual.has_value();
    for (std::size_t i = 0; same && i < kSettingNames.size(); ++i) {
      same = SameValue(store.ReadValue(*actual, kSettingNames[i]), written.ReadValue(*expected, kSettingNames[i]));
    }
  }
  snapshot.Commit();
  return !same;
}

bool ApplyChange(Registry& store, const MachineRoot& root, const StoreChange& change, bool dryRun) {
  if (!WouldChange(store, change)) return false;
  if (dryRun) return true;
  RegistryTransaction transaction(store);
  Write(store, change);
  transaction.Commit();
  WriteReloadSignal(root);
  return true;
}
