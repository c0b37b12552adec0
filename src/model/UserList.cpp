#include "UserList.h"

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"
#include "model/PasswordCipher.h"
#include "platform/Registry.h"

namespace {

constexpr std::string_view kType = "$Type";
constexpr std::string_view kAddr = "$Addr";
constexpr std::string_view kFio = "$FIO";
constexpr std::string_view kReps = "$Reps";
constexpr std::string_view kEnab = "$Enab";

std::string ValueName(std::string_view userName, std::string_view suffix) {
  std::string name;
  name.reserve(userName.size() + suffix.size());
  name.append(userName).append(suffix);
  return name;
}

}  // namespace

TUserListClass::~TUserListClass() { Clear(); }

int TUserListClass::AddUser(TUserItem user) {
  Items.push_back(std::make_unique<TUserItem>(std::move(user)));
  return Count() - 1;
}

int TUserListClass::AddUser(std::string_view userName, std::int32_t userType, std::string_view password,
                            std::string_view addrList, std::string_view fullName, std::string_view reports,
                            bool enabled) {
  TUserItem user;
  user.UserName = userName;
  user.UserType = userType;
  user.Password = password;
  user.AddrList = addrList;
  user.FullName = fullName;
  user.Reports = reports;
  user.Enabled = enabled;
  return AddUser(std::move(user));
}

void TUserListClass::Clear() { Items.clear(); }

TUserItem& TUserListClass::GetUser(int index) { return *Items[CheckListIndex(index, Items.size())]; }

const TUserItem& TUserListClass::GetUser(int index) const { return *Items[CheckListIndex(index, Items.size())]; }

TUserItem* TUserListClass::FindUser(std::string_view name) {
  for (auto& item : Items) {
    if (AnsiSameText(item->UserName, name)) return item.get();
  }
  return nullptr;
}

void TUserListClass::DeleteUser(int index) {
  Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(CheckListIndex(index, Items.size())));
}

bool TUserListClass::LoadFromRegistry(Registry& registry) {
  Clear();
  const bool settingsOpened = registry.OpenKey(SettingsKey).has_value();

  // All reads see one state of the store, also while another program writes it.
  RegistryTransaction snapshot(registry, Registry::Access::Read);
  if (const auto users = registry.OpenKeyReadOnly(UsersKey)) {
    const auto info = registry.OpenKeyReadOnly(UsersInfoKey);
    std::vector<std::string> names = registry.GetValueNames(*users);
    bool hasAdministrator = false;
    for (const std::string& name : names) hasAdministrator = hasAdministrator || AnsiSameText(name, AdministratorName);
    if (!hasAdministrator) names.emplace_back(AdministratorName);

    for (const std::string& name : names) {
      // The key's unnamed default value is not an account.
      if (name.empty()) continue;
      TUserItem user;
      user.UserName = name;
      user.Password = DecodePassword(name, registry.ReadString(*users, name));
      user.FullName = name;
      if (info) {
        if (auto v = registry.TryReadInteger(*info, ValueName(name, kType))) user.UserType = *v;
        if (auto v = registry.TryReadString(*info, ValueName(name, kAddr))) user.AddrList = std::move(*v);
        if (auto v = registry.TryReadString(*info, ValueName(name, kFio))) user.FullName = std::move(*v);
        if (auto v = registry.TryReadString(*info, ValueName(name, kReps))) user.Reports = std::move(*v);
        if (auto v = registry.TryReadInteger(*info, ValueName(name, kEnab))) user.Enabled = *v != 0;
      }
      AddUser(std::move(user));
    }
  }
  snapshot.Commit();

  if (Items.empty()) {
    TUserItem administrator;
    administrator.UserName = AdministratorName;
    administrator.FullName = AdministratorName;
    AddUser(std::move(administrator));
  }
  return settingsOpened;
}

bool TUserListClass::LoadAdministratorPassword(Registry& registry, std::string& password) {
  const bool settingsOpened = registry.OpenKey(SettingsKey).has_value();
  RegistryTransaction snapshot(registry, Registry::Access::Read);
  password.clear();
  if (const auto users = registry.OpenKeyReadOnly(UsersKey)) {
    for (const std::string& name : registry.GetValueNames(*users)) {
      if (AnsiSameText(name, AdministratorName)) password = DecodePassword(name, registry.ReadString(*users, name));
    }
  }
  snapshot.Commit();
  return settingsOpened;
}

bool TUserListClass::SaveToRegistry(Registry& registry) const {
  if (!registry.OpenKey(UsersInfoKey) || !registry.OpenKey(UsersKey)) return false;

  // From here on the old accounts are replaced as one: a failure, or the death of the process,
  // leaves them as they were.
  RegistryTransaction transaction(registry);
  if (!registry.DeleteKey(UsersKey)) return false;
  registry.DeleteKey(UsersInfoKey);
  const RegKey info = registry.OpenKey(UsersInfoKey).value_or(RegKey{});
  const RegKey users = registry.OpenKey(UsersKey).value_or(RegKey{});

  for (const auto& item : Items) {
    registry.WriteString(users, item->UserName, EncodePassword(item->UserName, item->Password));
    registry.WriteInteger(info, ValueName(item->UserName, kType), item->UserType);
    registry.WriteString(info, ValueName(item->UserName, kAddr), item->AddrList);
    registry.WriteString(info, ValueName(item->UserName, kFio), item->FullName);
    registry.WriteString(info, ValueName(item->UserName, kReps), item->Reports);
    registry.WriteBool(info, ValueName(item->UserName, kEnab), item->Enabled);
  }
  transaction.Commit();
  return true;
}
