#include "UserList.h"

#include <optional>
#include <unordered_map>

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

// The values of a key by their look-up keys. Each look-up key is unique within a key.
class ValuesByFold {
 public:
  explicit ValuesByFold(const std::vector<RegEntry>& entries) {
    map_.reserve(entries.size());
    for (const RegEntry& entry : entries) map_.emplace(entry.fold, &entry.value);
  }
  const RegValue* Find(std::string_view fold) const {
    const auto found = map_.find(fold);
    return found == map_.end() ? nullptr : found->second;
  }

 private:
  std::unordered_map<std::string_view, const RegValue*> map_;
};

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
    // Each key is read in one pass and the accounts are joined in memory. A value is found as
    // the store finds it by name: by the name's ANSI capitals.
    const std::vector<RegEntry> passwords = registry.ReadValues(*users);
    std::vector<RegEntry> infoValues;
    if (const auto info = registry.OpenKeyReadOnly(UsersInfoKey)) infoValues = registry.ReadValues(*info);
    const ValuesByFold info(infoValues);
    // Needed only where another program stored a look-up key that is not its name's capitals.
    std::optional<ValuesByFold> passwordsByFold;

    bool hasAdministrator = false;
    for (const RegEntry& entry : passwords) {
      hasAdministrator = hasAdministrator || AnsiSameText(entry.name, AdministratorName);
    }
    const RegEntry administrator{std::string(AdministratorName), {}, {}};
    std::string fold;
    const auto load = [&](const RegEntry& entry, bool stored) {
      const std::string& name = entry.name;
      // The key's unnamed default value is not an account.
      if (name.empty()) return;
      fold = AnsiUpperCase(name);
      const RegValue* password = stored && entry.fold == fold ? &entry.value : nullptr;
      if (password == nullptr) {
        if (!passwordsByFold) passwordsByFold.emplace(passwords);
        password = passwordsByFold->Find(fold);
      }
      const std::string decoded =
          DecodePassword(name, password ? Registry::StringData(*password, name) : std::string());
      std::int32_t userType = 0;
      std::string addrList;
      std::string fullName = name;
      std::string reports;
      bool enabled = true;
      if (!infoValues.empty()) {
        // The suffixes in ANSI capitals.
        const auto value = [&](std::string_view suffixFold) -> const RegValue* {
          const std::size_t size = fold.size();
          fold.append(suffixFold);
          const RegValue* found = info.Find(fold);
          fold.resize(size);
          return found;
        };
        if (auto v = value("$TYPE")) userType = Registry::IntegerData(*v, ValueName(name, kType));
        if (auto v = value("$ADDR")) addrList = Registry::StringData(*v, ValueName(name, kAddr));
        if (auto v = value("$FIO")) fullName = Registry::StringData(*v, ValueName(name, kFio));
        if (auto v = value("$REPS")) reports = Registry::StringData(*v, ValueName(name, kReps));
        if (auto v = value("$ENAB")) enabled = Registry::IntegerData(*v, ValueName(name, kEnab)) != 0;
      }
      AddUser(name, userType, decoded, addrList, fullName, reports, enabled);
    };
    Items.reserve(passwords.size() + 1);
    for (const RegEntry& entry : passwords) load(entry, true);
    if (!hasAdministrator) load(administrator, false);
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
  RegistryTransaction transaction(registry, Registry::Access::Replace);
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
