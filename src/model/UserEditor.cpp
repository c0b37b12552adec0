#include "UserEditor.h"

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/UserList.h"

bool IsAdministrator(std::string_view userName) { return AnsiSameText(userName, AdministratorName); }

std::int32_t RoleItemOf(std::int32_t userType) {
  return userType >= 0 && userType < UserRoleCount ? userType : -1;
}

std::string AccessReportsSummary(std::string_view reports) {
  if (reports.empty()) return Ansi("НЕ НАСТРОЕНО");
  if (reports == "NoAccess") return Ansi("НЕТ");
  return Ansi("НАСТРОЕНО");
}

std::string PasswordColumnText(std::string_view password) {
  return password.empty() ? Ansi("НЕТ") : Ansi("ЕСТЬ");
}

TUserEditorFields EditorFieldsOf(const TUserItem& user) {
  TUserEditorFields fields;
  fields.UserName = user.UserName;
  fields.FullName = user.FullName;
  fields.Password = user.Password;
  fields.ConfirmPassword = user.Password;
  fields.AddrList = user.AddrList;
  fields.Reports = user.Reports;
  fields.UserType = RoleItemOf(user.UserType);
  fields.Enabled = user.Enabled;
  return fields;
}

void CheckEditedUser(const TUserListClass& users, std::uint8_t editMode, int editIndex,
                     const TUserEditorFields& fields) {
  const auto scan = [&](std::string_view userName, int exceptIndex) {
    for (int i = 0; i < users.Count(); ++i) {
      if (i != exceptIndex && AnsiSameText(users.GetUser(i).UserName, userName)) return true;
    }
    return false;
  };
  CheckEditedUser(scan, editMode, editIndex, fields);
}

void CheckEditedUser(const NameTakenByOther& nameTaken, std::uint8_t editMode, int editIndex,
                     const TUserEditorFields& fields) {
  if (fields.UserName.empty()) throw AppError(Ansi("Не указано имя пользователя"));
  if (nameTaken(fields.UserName, editMode == emChange ? editIndex : -1)) {
    throw AppError(FormatText(Ansi("Пользователь \"%s\" уже есть в списке"), fields.UserName));
  }
  if (editMode == emChange && fields.Password != fields.ConfirmPassword) {
    throw AppError(Ansi("Не верно подтверждение пароля"));
  }
}

int StoreUser(TUserListClass& users, int index, std::string_view userName, std::string_view fullName,
              std::string_view password, std::string_view addrList, std::string_view reports,
              std::int32_t userType, bool enabled) {
  if (index < 0) return users.AddUser(userName, userType, password, addrList, fullName, reports, enabled);
  TUserItem& user = users.GetUser(index);
  user.UserName = userName;
  user.FullName = fullName;
  user.Password = password;
  user.UserType = userType;
  user.AddrList = addrList;
  user.Reports = reports;
  user.Enabled = enabled;
  return index;
}

TUserRowStyle RowStyleOf(TUserListClass& users, std::string_view rowCaption) {
  const TUserItem* user = users.FindUser(rowCaption);
  if (!user) return TUserRowStyle::Default;
  return user->Enabled ? TUserRowStyle::Enabled : TUserRowStyle::Disabled;
}
