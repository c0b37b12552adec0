// The editor of one web user account on the users page, as plain data: its fields, the checks
// of "Принять", and the texts the page shows for an account. Texts are code page 1251.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TUserItem;
class TUserListClass;

// What the editor is open for.
inline constexpr std::uint8_t emNone = 0;
inline constexpr std::uint8_t emAdd = 1;
inline constexpr std::uint8_t emChange = 2;

// The number of roles in the role list; role i is item i.
inline constexpr std::int32_t UserRoleCount = 4;

// The editor's fields.
struct TUserEditorFields {
  std::string UserName;
  std::string FullName;
  std::string Password;
  std::string ConfirmPassword;
  std::string AddrList;
  std::string Reports;
  std::int32_t UserType = 0;  // the role item chosen; -1 when none is
  bool Enabled = false;
};

// Whether the account is the built-in Administrator (its name in any letter case), whose name
// and role the editor keeps fixed.
bool IsAdministrator(std::string_view userName);

// The role item that shows a stored role: the role itself, or -1 (none) outside the list.
std::int32_t RoleItemOf(std::int32_t userType);

// The summary of a report access text: "НЕ НАСТРОЕНО" when empty, "НЕТ" for exactly "NoAccess",
// "НАСТРОЕНО" otherwise.
std::string AccessReportsSummary(std::string_view reports);

// The password column of an account's row: "ЕСТЬ" when it has a password, "НЕТ" when not.
std::string PasswordColumnText(std::string_view password);

// The editor's fields showing an account.
TUserEditorFields EditorFieldsOf(const TUserItem& user);

// The checks of "Принять", raising AppError for the first that fails:
//   - an empty user name (the password cipher cannot serve one);
//   - a name that another account has, without regard to letter case (both would be stored
//     under the same values, and one of them lost);
//   - when changing, a password that differs from its confirmation in any byte.
// `editIndex` is the account being changed (ignored when adding).
void CheckEditedUser(const TUserListClass& users, std::uint8_t editMode, int editIndex,
                     const TUserEditorFields& fields);
// The same checks, with whether an account other than the one at `exceptIndex` (-1: none) has
// the name answered by the caller, who keeps the names at hand.
using NameTakenByOther = std::function<bool(std::string_view userName, int exceptIndex)>;
void CheckEditedUser(const NameTakenByOther& nameTaken, std::uint8_t editMode, int editIndex,
                     const TUserEditorFields& fields);

// Stores the values into the list: a new account when `index` is below 0, otherwise the account
// at `index`, changed in place. Returns the account's index.
int StoreUser(TUserListClass& users, int index, std::string_view userName, std::string_view fullName,
              std::string_view password, std::string_view addrList, std::string_view reports,
              std::int32_t userType, bool enabled);

// How the list draws a row, by the first account with the row's name.
enum class TUserRowStyle {
  Default,   // no account has that name
  Enabled,   // black, no font style
  Disabled,  // grey, struck through
};
TUserRowStyle RowStyleOf(TUserListClass& users, std::string_view rowCaption);
