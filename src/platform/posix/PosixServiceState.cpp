// On a systemd machine the server's service is the unit of the same name (the NET command
// starts and stops it). Its state comes from `systemctl show`, the name given behind "--" so it
// can never be taken for an option.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "platform/ServiceState.h"

extern char** environ;

namespace {

// Starts the program named by the first argument, looked up on the PATH, with these arguments
// (the first included) and file actions, in this process's environment. Returns 0 with the
// child's id in `pid`, or the error posix_spawnp gave.
int SpawnOnPath(std::vector<std::string> args, const posix_spawn_file_actions_t& actions, pid_t& pid) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
}

// The child's exit code once it has ended; nothing when a signal ended it or it cannot be
// waited for.
std::optional<int> WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

// What `systemctl show` printed, or nothing when it could not be run or failed.
std::optional<std::string> SystemctlShow(const std::string& unit) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int error =
      SpawnOnPath({"systemctl", "show", "--property=LoadState", "--property=ActiveState", "--", unit}, actions, pid);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string output;
  if (error == 0) {
    char buffer[512];
    for (;;) {
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(pipeFds[0]);
  if (error != 0) return std::nullopt;
  if (WaitForExit(pid) != 0) return std::nullopt;
  return output;
}

std::string PropertyOf(const std::string& output, const std::string& name) {
  const std::string prefix = name + "=";
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    at = end + 1;
  }
  return {};
}

}  // namespace

ServiceState QueryServiceState(std::string_view serviceName) {
  const auto output = SystemctlShow(cp1251::ToUtf8(serviceName));
  if (!output) return ServiceState::Unknown;
  const std::string load = PropertyOf(*output, "LoadState");
  const std::string active = PropertyOf(*output, "ActiveState");
  if (load == "not-found") return ServiceState::NotInstalled;
  if (load.empty() || active.empty()) return ServiceState::Unknown;
  if (active == "active" || active == "reloading" || active == "activating") return ServiceState::Running;
  return ServiceState::Stopped;
}
