// The comparison of two configurations (the eight general settings and the accounts), as an
// import would change the first into the second: each setting that differs with its value
// before and after, and each account added, removed or changed with the fields that changed.
// A password is only ever said to have changed or not: neither its text nor its enciphered
// text is part of a comparison. Texts are code page 1251.
#pragma once

#include <string>
#include <vector>

#include "model/GeneralSettings.h"
#include "model/UserList.h"

// The fields of an account, in the order of the store's layout.
enum class AccountField { UserName, UserType, Password, AddrList, FullName, Reports, Enabled };

// One setting that differs: its name as stored and its values as the store's text (a REG_DWORD
// in decimal, ComputerName as it stands).
struct SettingChange {
  std::string name;
  std::string before;
  std::string after;
  bool operator==(const SettingChange&) const = default;
};

enum class AccountChangeKind { Added, Removed, Changed };

struct AccountChange {
  AccountChangeKind kind = AccountChangeKind::Changed;
  std::string name;  // the name after (before, for a removed account)
  // A changed account's fields that differ, in AccountField order (a changed password is
  // AccountField::Password, nothing more). Empty for an added or a removed one.
  std::vector<AccountField> fields;
  // Where the account stands in each list; -1 in the list it is not in.
  int beforeIndex = -1;
  int afterIndex = -1;
  bool operator==(const AccountChange&) const = default;
};

struct ConfigDiff {
  std::vector<SettingChange> settings;
  // Changed and removed accounts in the order of the list before, then the added ones in the
  // order of the list after.
  std::vector<AccountChange> accounts;
  // The accounts both lists hold stand in another order (the store keeps their order).
  bool orderChanged = false;

  bool Empty() const { return settings.empty() && accounts.empty() && !orderChanged; }
};

// The names of the settings in the order the store writes them.
const std::vector<std::string>& GeneralSettingNames();
// A setting's value as the store's text (see SettingChange); empty for an unknown name.
std::string GeneralSettingText(const GeneralSettings& settings, std::string_view name);

// Compares two configurations. Accounts are matched by name without regard to letter case, each
// account at most once; an account whose name changed only in letter case is changed, with
// AccountField::UserName among its fields.
ConfigDiff CompareConfigurations(const GeneralSettings& beforeSettings, const TUserListClass& beforeUsers,
                                 const GeneralSettings& afterSettings, const TUserListClass& afterUsers);
