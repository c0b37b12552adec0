#include "AccountStore.h"

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/GeneralSettings.h"
#include "model/PasswordCipher.h"
#include "platform/Registry.h"

namespace {

// LoadAccount and SaveAccount pick suffixes by position, so the order must stay as it is; a new
// one goes at the end and needs its own line in both. RemoveAccount walks the whole array.
constexpr std::string_view kSuffixes[] = {"$Type", "$Addr", "$FIO", "$Reps", "$Enab"};

std::string ValueName(std::string_view userName, std::string_view suffix) {
  return std::string(userName).append(suffix);
}

RegKey Writable(Registry& store, std::string_view path) {
  const auto key = store.OpenKey(path);
  if (!key) throw AppError(SaveRefusedMessage());
  return *key;
}

}  // namespace

std::optional<TUserItem> LoadAccount(Registry& store, std::string_view name) {
  if (name.empty()) return std::nullopt;
  RegistryTransaction snapshot(store, Registry::Access::Read);
  const auto users = store.OpenKeyReadOnly(UsersKey);
  std::optional<std::string> stored = users ? store.StoredValueName(*users, name) : std::nullopt;
  if (!stored && !IsAdministrator(name)) return std::nullopt;
  TUserItem user;
  user.UserName = stored ? *stored : std::string(AdministratorName);
  user.FullName = user.UserName;
  if (stored) user.Password = DecodePassword(user.UserName, store.ReadString(*users, user.UserName));
  // Without the accounts' key the Administrator is the default one, whatever the other key holds.
  const auto info = users ? store.OpenKeyReadOnly(UsersInfoKey) : std::nullopt;
  if (info) {
    const std::string& n = user.UserName;
    if (auto v = store.TryReadInteger(*info, ValueName(n, kSuffixes[0]))) user.UserType = *v;
    if (auto v = store.TryReadString(*info, ValueName(n, kSuffixes[1]))) user.AddrList = std::move(*v);
    if (auto v = store.TryReadString(*info, ValueName(n, kSuffixes[2]))) user.FullName = std::move(*v);
    if (auto v = store.TryReadString(*info, ValueName(n, kSuffixes[3]))) user.Reports = std::move(*v);
    if (auto v = store.TryReadInteger(*info, ValueName(n, kSuffixes[4]))) user.Enabled = *v != 0;
  }
  snapshot.Commit();
  return user;
}

void SaveAccount(Registry& store, const TUserItem& user) {
  RegistryTransaction transaction(store);
  // Both keys are opened before the first write, so a refused key throws with nothing written.
  const RegKey info = Writable(store, UsersInfoKey);
  const RegKey users = Writable(store, UsersKey);
  // The name takes part in the enciphering, so a password must be enciphered anew when its account
  // is renamed. Values under the old name stay until RemoveAccount deletes them.
  store.WriteString(users, user.UserName, EncodePassword(user.UserName, user.Password));
  store.WriteInteger(info, ValueName(user.UserName, kSuffixes[0]), user.UserType);
  store.WriteString(info, ValueName(user.UserName, kSuffixes[1]), user.AddrList);
  store.WriteString(info, ValueName(user.UserName, kSuffixes[2]), user.FullName);
  store.WriteString(info, ValueName(user.UserName, kSuffixes[3]), user.Reports);
  store.WriteBool(info, ValueName(user.UserName, kSuffixes[4]), user.Enabled);
  transaction.Commit();
}

void RemoveAccount(Registry& store, std::string_view storedName) {
  RegistryTransaction transaction(store);
  const RegKey info = Writable(store, UsersInfoKey);
  store.DeleteValue(Writable(store, UsersKey), storedName);
  for (const std::string_view suffix : kSuffixes) store.DeleteValue(info, ValueName(storedName, suffix));
  transaction.Commit();
}
