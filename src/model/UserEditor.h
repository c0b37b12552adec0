// The editor of one web user account on the users page, as plain data: its fields, the checks
// of "Принять", and the texts the page shows for an account. Texts are code page 1251.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/AccountRules.h"
#include "model/UserList.h"

// What the editor is open for.
inline constexpr std::uint8_t emNone = 0;
inline constexpr std::uint8_t emAdd = 1;
inline constexpr std::uint8_t emChange = 2;

// The number of roles in the role list; role i is item i.
inline constexpr std::int32_t UserRoleCount = 4;

// The editor's fields: the account's own, where UserType is the role item chosen (-1 when none
// is), and the confirmation of the password.
struct TUserEditorFields : TUserItem {
  std::string ConfirmPassword;
};

// The name of role i in the role list ("Администратор", "Старший оператор", "Оператор",
// "Товаровед").
std::string RoleName(std::int32_t role);

// The refusal of a name that another account has: "Пользователь \"%s\" уже есть в списке".
std::string DuplicateUserMessage(std::string_view userName);

// The refusal of a password that differs from its confirmation: "Не верно подтверждение пароля".
std::string PasswordConfirmationMessage();

// The refusal of a field whose text holds a character that code page 1251 cannot hold; nothing
// is stored then, since the server reads the page's bytes.
std::string OutsideCodePageMessage(std::string_view caption);
// A UTF-8 text from outside the program (a command line, a document) in code page 1251; refused
// with OutsideCodePageMessage, naming the field by its caption, when the page cannot hold a
// character of it (a malformed sequence counts as one). Raises AppError.
std::string FieldText(std::string_view utf8, std::string_view caption);

// The role item that shows a stored role: the role itself, or -1 (none) outside the list.
std::int32_t RoleItemOf(std::int32_t userType);

// The role to store for an account from the role item chosen in the editor: that item, or,
// when none is chosen (the stored role is not in the list, say one a newer server knows), the
// stored role as it is.
std::int32_t RoleToStore(std::int32_t chosenItem, std::int32_t storedRole);

// The summary of a report access text: "НЕ НАСТРОЕНО" when empty, "НЕТ" for exactly "NoAccess",
// "НАСТРОЕНО" otherwise.
std::string AccessReportsSummary(std::string_view reports);

// The password column of an account's row: "ЕСТЬ" when it has a password, "НЕТ" when not.
std::string PasswordColumnText(std::string_view password);

// The editor's fields showing an account.
TUserEditorFields EditorFieldsOf(const TUserItem& user);

// The checks of "Принять", raising AppError for the first that fails:
//   - the user name's rules (CheckUserName: not empty, no NUL, short enough for the store);
//   - a name that another account has, without regard to letter case (both would be stored
//     under the same values, and one of them lost);
//   - the Administrator's name and role kept (CheckAdministratorKept);
//   - a full name or address list holding a NUL;
//   - a password that differs from its confirmation in any byte (a new account with a
//     mistyped password would be one nobody can log in as);
//   - a new password the login could not take back (CheckNewPassword); a password kept as it is
//     stored is not checked again.
// `editIndex` is the account being changed (ignored when adding).
void CheckEditedUser(const TUserListClass& users, std::uint8_t editMode, int editIndex,
                     const TUserEditorFields& fields);
// The same checks, with whether an account other than the one at `exceptIndex` (-1: none) has
// the name answered by the caller, who keeps the names at hand; `stored` is the account being
// changed as it is now (null when adding).
using NameTakenByOther = std::function<bool(std::string_view userName, int exceptIndex)>;
void CheckEditedUser(const NameTakenByOther& nameTaken, std::uint8_t editMode, int editIndex,
                     const TUserEditorFields& fields, const TUserItem* stored = nullptr);

// The account the editor's fields describe (the role item is stored as the role, -1 for none;
// the confirmation is not part of it).
TUserItem AccountOf(const TUserEditorFields& fields);

// Stores the editor's fields into the list: a new account when `index` is below 0, otherwise the
// account at `index`, changed in place. Returns the account's index.
int StoreUser(TUserListClass& users, int index, const TUserEditorFields& fields);

// How the list draws a row, by the first account with the row's name.
enum class TUserRowStyle {
  Default,   // no account has that name
  Enabled,   // black, no font style
  Disabled,  // grey, struck through
};
TUserRowStyle RowStyleOf(TUserListClass& users, std::string_view rowCaption);
