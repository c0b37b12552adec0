#include "UserEditor.h"

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AccountRules.h"
#include "model/UserList.h"

std::string RoleName(std::int32_t role) {
  static constexpr const char* kRoles[UserRoleCount] = {"Администратор", "Старший оператор", "Оператор", "Товаровед"};
  return role >= 0 && role < UserRoleCount ? Ansi(kRoles[role]) : std::string();
}

std::string DuplicateUserMessage(std::string_view userName) {
  return FormatText(Ansi("Пользователь \"%s\" уже есть в списке"), userName);
}

std::string PasswordConfirmationMessage() { return Ansi("Не верно подтверждение пароля"); }

std::string OutsideCodePageMessage(std::string_view caption) {
  return FormatText(Ansi("Поле \"%s\" содержит символы, которых нет в кодовой странице Windows-1251"), caption);
}

std::string FieldText(std::string_view utf8, std::string_view caption) {
  auto text = cp1251::FromUtf8(utf8);
  if (!text) throw AppError(OutsideCodePageMessage(caption));
  return std::move(*text);
}

std::int32_t RoleItemOf(std::int32_t userType) { return userType >= 0 && userType < UserRoleCount ? userType : -1; }

// Together with RoleItemOf this carries an unlisted role through an edit: a stored 7 shows as item
// -1, and RoleToStore(-1, 7) gives 7 back, while choosing item 2 gives 2.
std::int32_t RoleToStore(std::int32_t chosenItem, std::int32_t storedRole) {
  return chosenItem >= 0 ? chosenItem : storedRole;
}

std::string AccessReportsSummary(std::string_view reports) {
  if (reports.empty()) return Ansi("НЕ НАСТРОЕНО");
  // Compared byte for byte, so "noaccess" counts as configured.
  if (reports == "NoAccess") return Ansi("НЕТ");
  return Ansi("НАСТРОЕНО");
}

std::string PasswordColumnText(std::string_view password) { return password.empty() ? Ansi("НЕТ") : Ansi("ЕСТЬ"); }

TUserEditorFields EditorFieldsOf(const TUserItem& user) {
  TUserEditorFields fields;
  static_cast<TUserItem&>(fields) = user;
  // Filled in beforehand so that an account whose password is left alone passes the confirmation
  // check.
  fields.ConfirmPassword = user.Password;
  fields.UserType = RoleItemOf(user.UserType);
  return fields;
}

void CheckEditedUser(const TUserListClass& users, std::uint8_t editMode, int editIndex,
                     const TUserEditorFields& fields) {
  // An exceptIndex of -1 matches no row, so a new account is compared with the whole list.
  const auto scan = [&](std::string_view userName, int exceptIndex) {
    for (int i = 0; i < users.Count(); ++i) {
      if (i != exceptIndex && AnsiSameText(users.GetUser(i).UserName, userName)) return true;
    }
    return false;
  };
  // The pointer leads into the list itself and is used only during this call; GetUser raises
  // AppError here when editIndex is outside the list.
  CheckEditedUser(scan, editMode, editIndex, fields, editMode == emChange ? &users.GetUser(editIndex) : nullptr);
}

void CheckEditedUser(const NameTakenByOther& nameTaken, std::uint8_t editMode, int editIndex,
                     const TUserEditorFields& fields, const TUserItem* stored) {
  CheckUserName(fields.UserName);
  if (nameTaken(fields.UserName, editMode == emChange ? editIndex : -1)) {
    throw AppError(DuplicateUserMessage(fields.UserName));
  }
  if (stored != nullptr) CheckAdministratorKept(*stored, fields.UserName, fields.UserType);
  CheckStoredText(fields.FullName, FullNameCaption());
  CheckStoredText(fields.AddrList, AddrListCaption());
  if (fields.Password != fields.ConfirmPassword) {
    throw AppError(PasswordConfirmationMessage());
  }
  // A null `stored` means a new account, whose password is checked even when empty.
  if (stored == nullptr || stored->Password != fields.Password) CheckNewPassword(fields.UserName, fields.Password);
}

TUserItem AccountOf(const TUserEditorFields& fields) { return static_cast<const TUserItem&>(fields); }

// Assignment replaces the whole account, Reports included, so the fields must start from
// EditorFieldsOf or stored values are overwritten with defaults. UserType goes in as it stands,
// even -1, unless the caller put RoleToStore's result there first.
int StoreUser(TUserListClass& users, int index, const TUserEditorFields& fields) {
  if (index < 0) return users.AddUser(AccountOf(fields));
  users.GetUser(index) = AccountOf(fields);
  return index;
}

TUserRowStyle RowStyleOf(TUserListClass& users, std::string_view rowCaption) {
  const TUserItem* user = users.FindUser(rowCaption);
  if (!user) return TUserRowStyle::Default;
  return user->Enabled ? TUserRowStyle::Enabled : TUserRowStyle::Disabled;
}
