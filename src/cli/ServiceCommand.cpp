/*
 * Carries out a service action and then judges it by the state the service manager reports, not by
 * how the action itself ended. Installing and removing are polled until a deadline, while starting
 * and stopping are checked once after ControlService returns. A state other than the one wanted
 * ends in NotReached, which builds the message and throws.
 */
#include "ServiceCommand.h"

#include <optional>
#include <string>
#include <thread>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/PlatformServices.h"
#include "platform/ServiceState.h"

namespace {

std::string StateText(ServiceState state) {
  switch (state) {
    case ServiceState::Running: return Ansi("служба запущена");
    case ServiceState::Stopped: return Ansi("служба остановлена");
    case ServiceState::NotInstalled: return Ansi("служба не установлена");
    case ServiceState::Unknown: break;
  }
  return Ansi("состояние службы неизвестно: диспетчер служб не ответил");
}

bool IsInstalled(ServiceState state) { return state == ServiceState::Running || state == ServiceState::Stopped; }

// The text reads, for example, "Служба X не запущена: служба остановлена", with NET's message on a
// line before it when there is one.
[[noreturn]] void NotReached(std::string_view asked, const std::optional<std::string>& netMessage, ServiceState state) {
  std::string text = netMessage ? *netMessage + "\r\n" : std::string();
  text += FormatText(Ansi("Служба %s "), ServiceName) + std::string(asked) + ": " + StateText(state);
  throw AppError(text);
}

}  // namespace

void RunServiceCommand(const PlatformServices& platform, std::string_view action, const ShowInformation& show) {
  if (action == "install" || action == "uninstall") {
    const bool install = action == "install";
    SendServiceSetupCommand(platform, install, show);
    // The server executable registers or removes the service on its own time.
    const auto deadline = std::chrono::steady_clock::now() + ServiceSetupWait;
    ServiceState state = QueryServiceState(ServiceName);
    while (IsInstalled(state) != install && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      state = QueryServiceState(ServiceName);
    }
    if (IsInstalled(state) != install) NotReached(Ansi(install ? "не установлена" : "не удалена"), std::nullopt, state);
    return;
  }
  // Any action but the three named so far runs as a stop, so the caller must have checked the
  // word.
  const bool start = action == "start";
  const ServiceState wanted = start ? ServiceState::Running : ServiceState::Stopped;
  if (QueryServiceState(ServiceName) == wanted) {
    show(Ansi("Информация"), FormatText(Ansi(start ? "Служба %s уже запущена" : "Служба %s уже остановлена"), ServiceName));
    return;
  }
  std::optional<std::string> netMessage;
  try {
    ControlService(platform, start, show);
  } catch (const AppError& error) {
    // The error is held back because the state decides: if the service did reach it, the message
    // is dropped, otherwise it becomes part of the error raised below.
    netMessage = error.Message();
  }
  const ServiceState state = QueryServiceState(ServiceName);
  if (state != wanted) NotReached(Ansi(start ? "не запущена" : "не остановлена"), netMessage, state);
}
