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
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/Cp1251.h"

extern char** environ;

namespace {

constexpr int kUsageError = 1;
constexpr int kServiceError = 2;

void Print(std::FILE* stream, std::string_view utf8Format, std::string_view service = {}) {
  std::string line = Ansi(utf8Format);
  if (const auto at = line.find("%s"); at != std::string::npos) line.replace(at, 2, service);
  line = AnsiToOem(line) + "\r\n";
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
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, "systemctl", &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    const std::string reason = cp1251::FromUtf8(std::strerror(error)).value_or(std::to_string(error));
    Print(stderr, "Не удалось выполнить systemctl: %s", reason);
    return -1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Usage() {
  Print(stderr, "Синтаксис этой команды:");
  Print(stderr, "NET START | STOP <служба>");
  return kUsageError;
}

int Start(const std::string& service) {
  if (Systemctl("is-active", "--quiet", service) == 0) {
    Print(stderr, "Запрошенная служба уже запущена.");
    return kServiceError;
  }
  Print(stdout, "Служба \"%s\" запускается.", service);
  if (Systemctl("start", nullptr, service) != 0) {
    Print(stderr, "Не удалось запустить службу \"%s\".", service);
    return kServiceError;
  }
  Print(stdout, "Служба \"%s\" успешно запущена.", service);
  return 0;
}

int Stop(const std::string& service) {
  if (Systemctl("is-active", "--quiet", service) != 0) {
    Print(stderr, "Служба \"%s\" не запущена.", service);
    return kServiceError;
  }
  Print(stdout, "Служба \"%s\" останавливается.", service);
  if (Systemctl("stop", nullptr, service) != 0) {
    Print(stderr, "Не удалось остановить службу \"%s\".", service);
    return kServiceError;
  }
  Print(stdout, "Служба \"%s\" успешно остановлена.", service);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3 || argv[2][0] == '\0') return Usage();
  const std::string verb = argv[1];
  const std::string service = argv[2];
  if (AnsiSameText(verb, "START")) return Start(service);
  if (AnsiSameText(verb, "STOP")) return Stop(service);
  return Usage();
}
