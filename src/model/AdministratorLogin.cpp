#include "AdministratorLogin.h"

#include "common/Cp1251.h"
#include "model/UserList.h"

std::string RememberedAdministratorPassword(const TUserListClass& users) {
  std::string remembered(NoAdministratorPassword);
  for (const auto& user : users.Items) {
    if (AnsiSameText(user->UserName, AdministratorName)) remembered = user->Password;
  }
  return remembered;
}

bool AdministratorPasswordMatches(std::string_view remembered, std::string_view typed) {
  return remembered != NoAdministratorPassword && typed == remembered;
}

std::string AdminRightsMessage() {
  return Ansi("Для запуска программы необходимы права администратора \r\nWindows. "
              "Для Windows Vista / Windows 7 требуется\r\nзапуск от имени администратора");
}

std::string AdminRightsMessage(const MachineRoot& root, RightsAsker asker) {
  return NoRightsMessageOfSystem(root, asker).value_or(AdminRightsMessage());
}

std::string LoadFailedMessage() { return Ansi("Ошибка чтения параметров реестра"); }

std::string NoAdministratorPasswordMessage() { return Ansi("Ошибка с анализом паролей!"); }

std::string WrongPasswordMessage() { return Ansi("Пароль неверный. Приложение будет закрыто!"); }
