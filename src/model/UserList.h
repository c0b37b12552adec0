// The web users of the server as the program holds them while it runs, and their layout in the
// machine-wide store, which the server reads too:
//
//   Software\Kestrine\Varnel\Users       <name>        REG_SZ     password text (PasswordCipher)
//   Software\Kestrine\Varnel\UsersInfo   <name>$Type   REG_DWORD  role
//                                        <name>$Addr   REG_SZ     address-list text
//                                        <name>$FIO    REG_SZ     full name
//                                        <name>$Reps   REG_SZ     report access text
//                                        <name>$Enab   REG_DWORD  1 enabled, 0 disabled
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Registry;

// The settings key; the path is written with its trailing backslash.
inline constexpr std::string_view SettingsKey = "Software\\Kestrine\\Varnel\\";
inline constexpr std::string_view UsersKey = "Software\\Kestrine\\Varnel\\Users";
inline constexpr std::string_view UsersInfoKey = "Software\\Kestrine\\Varnel\\UsersInfo";

// The built-in web user, always present in the loaded list.
inline constexpr std::string_view AdministratorName = "Administrator";
// Whether the account is the built-in Administrator: its name in any letter case.
bool IsAdministrator(std::string_view userName);

// One web user account. Texts are code page 1251.
class TUserItem {
 public:
  std::string UserName;  // login name; names the account's stored values
  std::string FullName;
  std::string Password;       // as typed (deciphered); empty when the user has none
  std::int32_t UserType = 0;  // role: 0 administrator, 1 senior operator, 2 operator, 3 merchandiser
  std::string AddrList;       // address-list text, as stored
  std::string Reports;        // report access text, as stored
  bool Enabled = true;

  bool operator==(const TUserItem&) const = default;
};

class TUserListClass {
 public:
  TUserListClass() = default;
  virtual ~TUserListClass();
  TUserListClass(const TUserListClass&) = delete;
  TUserListClass& operator=(const TUserListClass&) = delete;
  TUserListClass(TUserListClass&&) = default;
  TUserListClass& operator=(TUserListClass&&) = default;

  // Appends the account (nothing is checked or converted) and returns its index.
  int AddUser(TUserItem user);
  // The same with the account's fields one by one, in this order.
  int AddUser(std::string_view userName, std::int32_t userType, std::string_view password, std::string_view addrList,
              std::string_view fullName, std::string_view reports, bool enabled);
  void Clear();
  int Count() const { return static_cast<int>(Items.size()); }
  // The account itself: changing it changes what the next save writes. Raises AppError for an
  // index outside 0 .. Count() - 1.
  TUserItem& GetUser(int index);
  const TUserItem& GetUser(int index) const;
  // The first account whose name equals `name` without regard to letter case; null when none.
  TUserItem* FindUser(std::string_view name);
  // Removes the account; the accounts behind it move forward by one.
  void DeleteUser(int index);

  // Reads every stored account, the Administrator always among them. Returns whether the
  // settings key could be opened for writing (created when missing); the accounts are read
  // either way. A value of the wrong type raises AppError naming it.
  bool LoadFromRegistry(Registry& registry);
  // The password of the Administrator as LoadFromRegistry gives it (the last account whose name
  // is "Administrator" in any letter case; empty when none is stored), reading only what that
  // takes. Returns what LoadFromRegistry returns; a value of the wrong type raises AppError.
  static bool LoadAdministratorPassword(Registry& registry, std::string& password);

  // Replaces the stored accounts with this list, all at once: whatever fails, the store holds
  // either exactly the old accounts or exactly these. Returns false when the keys cannot be
  // prepared (nothing has been written then); a failed write raises AppError.
  bool SaveToRegistry(Registry& registry) const;

  std::vector<std::unique_ptr<TUserItem>> Items;
};
