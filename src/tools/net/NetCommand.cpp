// NET: the service commands of the Windows console on a systemd machine.
//
//   NET START <service>    starts the systemd unit of that name
//   NET STOP <service>     stops it
//
// As the console of Windows does, it prints its outcome in code page 866 with CR LF line ends:
// two lines on standard output when the command succeeded; on failure its reason on standard
// error and a non-zero exit code (1 for a wrong command line, 2 when the service command failed).
// The service name is a text of code page 1251, as batch files hold it; it reaches systemctl as
// one argument behind "--", so it can never be taken for an option.
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/posix/SpawnOnPath.h"

namespace {

constexpr int kUsageError = 1;
constexpr int kServiceError = 2;

void Print(std::FILE* stream, std::string_view utf8Format, std::string_view service = {}) {
  const std::string line = AnsiToOem(FormatText(Ansi(utf8Format), service)) + "\r\n";
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

// The exit code of `systemctl <verb> [<option>] -- <service>`, or -1 when it cannot be run.
// Whatever systemctl prints goes to standard error: standard output carries only this
// command's own lines in code page 866.
int Systemctl(const char* verb, const char* option, const std::string& service) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  std::vector<std::string> args{"systemctl", verb};
  if (option != nullptr) args.emplace_back(option);
  args.emplace_back("--");
  args.push_back(service);
  pid_t pid = 0;
  const int error = posix::SpawnOnPath(std::move(args), actions, pid);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    Print(stderr, "Не удалось выполнить systemctl: %s", SystemErrorText(error));
    return -1;
  }
  return posix::WaitForExit(pid).value_or(-1);
}

int Usage() {
  Print(stderr, "Синтаксис этой команды:");
  Print(stderr, "NET START | STOP <служба>");
  return kUsageError;
}

// What NET prints for one of its commands; "%s" stands for the service name.
struct ServiceCommand {
  const char* systemctlVerb;
  bool runsWhenActive;    // STOP acts on a running unit, START on a stopped one
  const char* notNeeded;  // the unit is already in the state asked for
  const char* beginning;
  const char* failed;
  const char* succeeded;
};

constexpr ServiceCommand kStart{"start", false, "Запрошенная служба уже запущена.", "Служба \"%s\" запускается.",
                                "Не удалось запустить службу \"%s\".", "Служба \"%s\" успешно запущена."};
constexpr ServiceCommand kStop{"stop", true, "Служба \"%s\" не запущена.", "Служба \"%s\" останавливается.",
                               "Не удалось остановить службу \"%s\".", "Служба \"%s\" успешно остановлена."};

int Run(const ServiceCommand& command, const std::string& service) {
  const bool active = Systemctl("is-active", "--quiet", service) == 0;
  if (active != command.runsWhenActive) {
    Print(stderr, command.notNeeded, service);
    return kServiceError;
  }
  Print(stdout, command.beginning, service);
  if (Systemctl(command.systemctlVerb, nullptr, service) != 0) {
    Print(stderr, command.failed, service);
    return kServiceError;
  }
  Print(stdout, command.succeeded, service);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3 || argv[2][0] == '\0') return Usage();
  const std::string verb = argv[1];
  const std::string service = argv[2];
  if (AnsiSameText(verb, "START")) return Run(kStart, service);
  if (AnsiSameText(verb, "STOP")) return Run(kStop, service);
  return Usage();
}
