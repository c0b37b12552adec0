/*
 * Installs, removes, starts, stops and reports on the server's service from the command line.
 * ServiceCommands builds one ServiceAction per action name, and that name alone picks the path in
 * Execute. The actions that change something go through RunServiceCommand, which judges the result
 * by the state the service manager reports and leaves by AppError through NotReached when it does
 * not fit. The status action gathers a ServiceStatus and PrintServiceStatus writes it. Since
 * ServiceAction is a StoreCommand, the Administrator's password is checked before either path
 * runs, for status too.
 */
#include "ServiceCommands.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "cli/ConsoleText.h"
#include "cli/commands/StoreCommand.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "document/ConfigDocument.h"
#include "model/ServiceControl.h"
#include "platform/PlatformServices.h"
#include "platform/ServiceState.h"
#include "platform/SystemWords.h"

namespace {

// The wording for AppError messages, passed through Ansi like the rest of such a message. WordsOf
// holds the UTF-8 words that go straight to the output; the two must not be swapped.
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

// Puts NET's own message first on a line of its own, then the state that was found. For a start
// that left the service stopped and no message from NET, the text is just "Служба … не запущена:
// служба остановлена". `asked` must already have gone through Ansi, as it is joined to the text
// unchanged.
[[noreturn]] void NotReached(std::string_view asked, const std::optional<std::string>& netMessage, ServiceState state) {
  std::string text = netMessage ? *netMessage + "\r\n" : std::string();
  text += FormatText(Ansi("Служба %s "), ServiceName) + std::string(asked) + ": " + StateText(state);
  throw AppError(text);
}

// Runs "install", "uninstall", "start" or "stop". Returns normally when the service is in the
// state asked for (already before, for start and stop: then NET is not run and `show` says so);
// otherwise raises AppError with NET's message, when it gave one, and the state the service is
// in.
void RunServiceCommand(const PlatformServices& platform, std::string_view action, const ShowInformation& show) {
  if (action == "install" || action == "uninstall") {
    const bool install = action == "install";
    SendServiceSetupCommand(platform, install, show);
    // The server executable registers or removes the service on its own time.
    const auto deadline = std::chrono::steady_clock::now() + ServiceSetupWait;
    // Asked once before the first pause, so a service already in the wanted state costs no wait.
    // With the default ServiceSetupWait of 10000 ms and pauses of 100 ms, the loop makes about a
    // hundred queries at most.
    ServiceState state = QueryServiceState(ServiceName);
    while (IsInstalled(state) != install && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      state = QueryServiceState(ServiceName);
    }
    // The last answer decides, not the clock: a state reached in the final pause still counts as
    // success.
    if (IsInstalled(state) != install) NotReached(Ansi(install ? "не установлена" : "не удалена"), std::nullopt, state);
    return;
  }
  const bool start = action == "start";
  const ServiceState wanted = start ? ServiceState::Running : ServiceState::Stopped;
  if (QueryServiceState(ServiceName) == wanted) {
    show(Ansi("Информация"),
         FormatText(Ansi(start ? "Служба %s уже запущена" : "Служба %s уже остановлена"), ServiceName));
    return;
  }
  std::optional<std::string> netMessage;
  try {
    ControlService(platform, start, show);
  } catch (const AppError& error) {
    // Kept rather than passed on, because the state queried next decides. If NET reports an error
    // but the service is in the wanted state, the command succeeds and this message is dropped;
    // otherwise NotReached puts it in front of its own text.
    netMessage = error.Message();
  }
  // Unlike install and uninstall, start and stop query the state a single time after
  // ControlService returns, with no polling.
  const ServiceState state = QueryServiceState(ServiceName);
  if (state != wanted) NotReached(Ansi(start ? "не запущена" : "не остановлена"), netMessage, state);
}

// What `service status` found out.
struct ServiceStatus {
  std::string serverFile;  // the server executable where a person finds it (code page 1251)
  bool serverFilePresent = false;
  ServiceState state = ServiceState::Unknown;
};

// One state in two forms: `json` is the fixed word that programs compare, `text` the UTF-8 words
// for people.
struct StateWords {
  const char* json;
  const char* text;
};

StateWords WordsOf(ServiceState state) {
  switch (state) {
    case ServiceState::Running: return {"running", "запущена"};
    case ServiceState::Stopped: return {"stopped", "остановлена"};
    case ServiceState::NotInstalled: return {"not_installed", "не установлена"};
    // Unknown leaves the switch and shares the final return, so a value without a case of its own
    // also reads as "unknown".
    case ServiceState::Unknown: break;
  }
  return {"unknown", "состояние неизвестно (диспетчер служб не ответил)"};
}

// Prints the status; whether the service's state is known.
bool PrintServiceStatus(const ServiceStatus& status, std::ostream& out, bool json) {
  const StateWords words = WordsOf(status.state);
  if (json) {
    Json document = Json::object();
    // The path is held in code page 1251, while both the JSON and the text output are UTF-8, so it
    // is converted in either branch.
    document["server_file"] = cp1251::ToUtf8(status.serverFile);
    document["server_file_present"] = status.serverFilePresent;
    document["service"] = std::string(ServiceName);
    document["state"] = words.json;
    out << document.dump() << "\n";
  } else {
    out << "Файл сервера " << cp1251::ToUtf8(status.serverFile) << ": "
        << (status.serverFilePresent ? "есть" : "не найден") << "\n"
        << "Служба " << ServiceName << ": " << words.text << "\n";
  }
  // Execute turns false into Outcome::Failed. A stopped or uninstalled service still counts as a
  // known state, so status succeeds for it.
  return status.state != ServiceState::Unknown;
}

// One action on the service, after the gate.
class ServiceAction final : public StoreCommand {
 public:
  ServiceAction(const std::string& action, const std::string& description)
      : StoreCommand(action, description), action_(action) {}

 private:
  void AddOptions(CLI::App& command) override {
    // The flag exists for status alone; for the other actions json_ keeps its default of false.
    if (action_ == "status") command.add_flag("--json", json_, "Вывести в формате JSON");
  }
  Outcome Execute(CommandContext& context, Session&) override {
    const PlatformServices& platform = context.platform;
    std::ostream& out = context.console.out;
    if (action_ != "status") {
      // The title given to `show` is dropped and the text alone is printed. A failed action leaves
      // by exception, so Done is reached only after RunServiceCommand returned normally.
      RunServiceCommand(platform, action_,
                        [&out](std::string_view, std::string_view text) { out << ConsoleText(text) << "\n"; });
      return Outcome::Done;
    }
    const ServiceStatus status{ShownPath(platform.root, ServerExecutable), platform.root.FileExists(ServerExecutable),
                               QueryServiceState(ServiceName)};
    return PrintServiceStatus(status, out, json_) ? Outcome::Done : Outcome::Failed;
  }

  std::string action_;
  bool json_ = false;
};

class ServiceCommands final : public CommandGroup {
 public:
  ServiceCommands() : CommandGroup("service", "Служба сервера VarnelService") {
    // The names here must match the strings compared in RunServiceCommand and ServiceAction:
    // there, a name that is none of "install", "uninstall", "start" and "status" is handled as a
    // stop.
    for (const auto& [action, description] : std::vector<std::pair<std::string, std::string>>{
             {"install", "Установить службу (TarvexWebService.exe /INSTALL)"},
             {"uninstall", "Удалить службу (TarvexWebService.exe /UNINSTALL); служба должна быть остановлена"},
             {"start", "Запустить службу (NET START VarnelService) и показать результат"},
             {"stop", "Остановить службу (NET STOP VarnelService) и показать результат"},
             {"status",
              "Показать, есть ли файл сервера и запущена ли служба (код завершения 1, если "
              "состояние службы неизвестно)"}}) {
      Add(std::make_unique<ServiceAction>(action, description));
    }
  }
};

}  // namespace

std::unique_ptr<CommandGroup> MakeServiceCommands() { return std::make_unique<ServiceCommands>(); }
