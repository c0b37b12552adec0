#include "AdministratorLogin.h"

#include <thread>

#include "common/Cp1251.h"
#include "model/UserList.h"

std::string RememberedAdministratorPassword(const TUserListClass& users) {
  std::string remembered(NoAdministratorPassword);
  for (const auto& user : users.Items) {
    if (IsAdministrator(user->UserName)) remembered = user->Password;
  }
  return remembered;
}

bool AdministratorPasswordMatches(std::string_view remembered, std::string_view typed) {
  return remembered != NoAdministratorPassword && typed == remembered;
}

namespace {

PauseFunction& Pause() {
  static PauseFunction pause = [](std::chrono::milliseconds period) { std::this_thread::sleep_for(period); };
  return pause;
}

}  // namespace

PauseFunction SetWrongPasswordPause(PauseFunction pause) {
  PauseFunction previous = std::move(Pause());
  Pause() = std::move(pause);
  return previous;
}

void RefuseWrongAdministratorPassword() {
  // An empty function means no wait; calling it unchecked would throw std::bad_function_call.
  if (Pause()) Pause()(WrongPasswordPause);
}

GateResult PassStartupGate(const StartupGateSteps& steps) {
  if (!steps.hasRights()) {
    steps.refuse(steps.rightsMessage ? steps.rightsMessage() : AdminRightsMessage());
    return GateResult::Refused;
  }
  const std::optional<std::string> remembered = steps.load();
  if (!remembered) {
    steps.refuse(LoadFailedMessage());
    return GateResult::Refused;
  }
  // Checked before the prompt, so the operator is not asked for a password that no input could
  // match.
  if (*remembered == NoAdministratorPassword) {
    steps.refuse(NoAdministratorPasswordMessage());
    return GateResult::Refused;
  }
  const std::optional<std::string> typed = steps.askPassword();
  if (!typed) return GateResult::Cancelled;
  if (!AdministratorPasswordMatches(*remembered, *typed)) {
    RefuseWrongAdministratorPassword();
    steps.refuse(WrongPasswordMessage());
    return GateResult::Refused;
  }
  return GateResult::Passed;
}

std::string AdminRightsMessage() {
  return Ansi(
      "Для запуска программы необходимы права администратора \r\nWindows. "
      "Для Windows Vista / Windows 7 требуется\r\nзапуск от имени администратора");
}

std::string AdminRightsMessage(const MachineRoot& root, RightsAsker asker) {
  return NoRightsMessageOfSystem(root, asker).value_or(AdminRightsMessage());
}

std::string LoadFailedMessage() { return Ansi("Ошибка чтения параметров реестра"); }

std::string NoAdministratorPasswordMessage() { return Ansi("Ошибка с анализом паролей!"); }

std::string WrongPasswordMessage() { return Ansi("Пароль неверный. Приложение будет закрыто!"); }
