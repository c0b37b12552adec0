#include "UserList.h"

#include <cstdint>
#include <functional>
#include <optional>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"
#include "model/PasswordCipher.h"
#include "platform/Registry.h"

bool IsAdministrator(std::string_view userName) { return AnsiSameText(userName, AdministratorName); }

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

// The values of a key by their look-up keys. Each look-up key is unique within a key (the first
// one counts). A flat table of value numbers, at most half full, linear probing: no node per value.
class ValuesByFold {
 public:
  explicit ValuesByFold(const RegEntries& entries) : entries_(entries) {
    std::size_t size = 16;
    while (size < 2 * entries.size()) size *= 2;
    slots_.assign(size, kEmpty);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string_view fold = entries[i].fold;
      std::size_t slot = Home(fold);
      while (slots_[slot] != kEmpty && entries_[slots_[slot]].fold != fold) slot = (slot + 1) & (slots_.size() - 1);
      if (slots_[slot] == kEmpty) slots_[slot] = static_cast<std::uint32_t>(i);
    }
  }
  std::optional<RegEntries::Entry> Find(std::string_view fold) const {
    for (std::size_t slot = Home(fold); slots_[slot] != kEmpty; slot = (slot + 1) & (slots_.size() - 1)) {
      const RegEntries::Entry entry = entries_[slots_[slot]];
      if (entry.fold == fold) return entry;
    }
    return std::nullopt;
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  std::size_t Home(std::string_view fold) const { return std::hash<std::string_view>{}(fold) & (slots_.size() - 1); }

  const RegEntries& entries_;
  std::vector<std::uint32_t> slots_;
};

// A value of an account's read as Registry reads it; the error names the value. The name is put
// together only for the error.
template <typename Result>
Result ReadInfo(Result (*read)(RegType, std::string_view, std::string_view), const RegEntries::Entry& value,
                std::string_view userName, std::string_view suffix) {
  try {
    return read(value.type, value.data, {});
  } catch (const AppError&) {
    return read(value.type, value.data, ValueName(userName, suffix));
  }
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
    // Each key is read in one pass and the accounts are joined in memory. A value is found as
    // the store finds it by name: by the name's ANSI capitals.
    std::vector<Registry::ValuesToRead> keys{{*users, true}};
    if (const auto info = registry.OpenKeyReadOnly(UsersInfoKey)) keys.push_back({*info, false});
    const std::vector<RegEntries> values = registry.ReadValuesOfKeys(keys);
    const RegEntries& passwords = values[0];
    const RegEntries noInfo;
    const RegEntries& infoValues = values.size() > 1 ? values[1] : noInfo;
    const ValuesByFold info(infoValues);
    // Needed only where another program stored a look-up key that is not its name's capitals.
    std::optional<ValuesByFold> passwordsByFold;

    bool hasAdministrator = false;
    for (std::size_t i = 0; i < passwords.size() && !hasAdministrator; ++i) {
      hasAdministrator = IsAdministrator(passwords[i].name);
    }
    std::string fold;
    // `stored` is the account's own password value when the pass gave it, else null.
    const auto load = [&](std::string_view name, const RegEntries::Entry* stored) {
      // The key's unnamed default value is not an account.
      if (name.empty()) return;
      fold = AnsiUpperCase(name);
      std::optional<RegEntries::Entry> password;
      if (stored != nullptr && stored->fold == fold) password = *stored;
      if (!password) {
        if (!passwordsByFold) passwordsByFold.emplace(passwords);
        password = passwordsByFold->Find(fold);
      }
      auto user = std::make_unique<TUserItem>();
      user->UserName = name;
      user->FullName = name;
      user->Password =
          DecodePassword(name, password ? Registry::StringData(password->type, password->data, name) : std::string());
      if (!infoValues.empty()) {
        // The suffixes in ANSI capitals.
        const auto value = [&](std::string_view suffixFold) {
          const std::size_t size = fold.size();
          fold.append(suffixFold);
          const auto found = info.Find(fold);
          fold.resize(size);
          return found;
        };
        if (auto v = value("$TYPE")) user->UserType = ReadInfo(&Registry::IntegerData, *v, name, kType);
        if (auto v = value("$ADDR")) user->AddrList = ReadInfo(&Registry::StringData, *v, name, kAddr);
        if (auto v = value("$FIO")) user->FullName = ReadInfo(&Registry::StringData, *v, name, kFio);
        if (auto v = value("$REPS")) user->Reports = ReadInfo(&Registry::StringData, *v, name, kReps);
        if (auto v = value("$ENAB")) user->Enabled = ReadInfo(&Registry::IntegerData, *v, name, kEnab) != 0;
      }
      Items.push_back(std::move(user));
    };
    Items.reserve(passwords.size() + 1);
    for (std::size_t i = 0; i < passwords.size(); ++i) {
      const RegEntries::Entry entry = passwords[i];
      load(entry.name, &entry);
    }
    if (!hasAdministrator) load(AdministratorName, nullptr);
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
    // Found by name as the store finds it: without regard to letter case.
    if (const auto name = registry.StoredValueName(*users, AdministratorName)) {
      password = DecodePassword(*name, registry.ReadString(*users, *name));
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
