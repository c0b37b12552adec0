// NET: the service commands of the Windows console on a systemd machine.
//
//   NET START <service>    starts the systemd unit of that name
//   NET STOP <service>     stops it
//
// As the console of Windows does, it prints its outcome in code page 866 with CR LF line ends:
// two lines on standard output when the command succeeded; on failure its reason on standard
// error and a non-zero exit code (1 for a wrong command line, 2 when the service command failed).
// What systemctl says (UTF-8) is passed on to standard error in code page 866 too, so that
// everything NET prints is in the one code page its readers convert from.
// The service name is a text of code page 1251, as batch files hold it; it reaches systemctl as
// one argument behind "--", so it can never be taken for an option.
//
// The command stands on its own: it uses the project's text helpers (common/) and the system's
// calls, nothing of the platform layer.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"
#include "common/Utf8.h"

extern char** environ;

namespace {

constexpr int kUsageError = 1;
constexpr int kServiceError = 2;

void Print(std::FILE* stream, std::string_view utf8Format, std::string_view service = {}) {
  const std::string line = AnsiToOem(FormatText(Ansi(utf8Format), service)) + "\r\n";
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

// The bytes of code page 866 for a UTF-8 text from another program: a character neither code
// page holds, or a malformed byte, becomes "?".
std::string Utf8ToOem(std::string_view utf8) {
  std::string ansi;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto decoded = utf8::DecodeFirst(utf8.substr(at));
    const auto byte = decoded ? cp1251::FromUnicode(decoded->codePoint) : std::nullopt;
    ansi += byte ? static_cast<char>(*byte) : '?';
    at += decoded ? decoded->length : 1;
  }
  return AnsiToOem(ansi);
}

// What a run of systemctl gave: its exit code (-1 when it could not be run or did not end
// normally) and what it printed on either output.
struct SystemctlRun {
  int exitCode = -1;
  std::string output;
};

// Runs `systemctl <verb> [<option>] -- <service>` with both its outputs collected.
SystemctlRun Systemctl(const char* verb, const char* option, const std::string& service) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    Print(stderr, "Не удалось выполнить systemctl: %s", SystemErrorText(errno));
    return {};
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  std::vector<const char*> argv{"systemctl", verb};
  if (option != nullptr) argv.push_back(option);
  argv.push_back("--");
  argv.push_back(service.c_str());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // systemctl is looked up on the PATH; the arguments are only read.
  const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  SystemctlRun run;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (n > 0) {
      run.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeEnds[0]);
  if (error != 0) {
    Print(stderr, "Не удалось выполнить systemctl: %s", SystemErrorText(error));
    return run;
  }
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  run.exitCode = ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Passes on what systemctl printed, in code page 866 with CR LF line ends.
void PassOn(const SystemctlRun& run) {
  for (const std::string_view line : SplitLines(Trim(run.output))) {
    const std::string text = Utf8ToOem(line) + "\r\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  std::fflush(stderr);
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

constexpr ServiceCommand kStart{"start",
                                false,
                                "Запрошенная служба уже запущена.",
                                "Служба \"%s\" запускается.",
                                "Не удалось запустить службу \"%s\".",
                                "Служба \"%s\" успешно запущена."};
constexpr ServiceCommand kStop{"stop",
                               true,
                               "Служба \"%s\" не запущена.",
                               "Служба \"%s\" останавливается.",
                               "Не удалось остановить службу \"%s\".",
                               "Служба \"%s\" успешно остановлена."};

// What `systemctl is-active` answers besides 0 (active): the unit is not running (3), or no
// such unit is known (4). Any other answer leaves the state unknown (a machine without systemd).
constexpr int kInactive = 3;
constexpr int kNoSuchUnit = 4;

int Run(const ServiceCommand& command, const std::string& service) {
  const SystemctlRun state = Systemctl("is-active", "--quiet", service);
  if (state.exitCode != 0 && state.exitCode != kInactive && state.exitCode != kNoSuchUnit) {
    PassOn(state);
    Print(stderr, "Не удалось определить состояние службы \"%s\".", service);
    Print(stderr, command.failed, service);
    return kServiceError;
  }
  if (state.exitCode == kNoSuchUnit && command.runsWhenActive) {
    Print(stderr, "Указанная служба не установлена.");
    return kServiceError;
  }
  const bool active = state.exitCode == 0;
  if (active != command.runsWhenActive) {
    Print(stderr, command.notNeeded, service);
    return kServiceError;
  }
  Print(stdout, command.beginning, service);
  const SystemctlRun run = Systemctl(command.systemctlVerb, nullptr, service);
  PassOn(run);
  if (run.exitCode != 0) {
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
