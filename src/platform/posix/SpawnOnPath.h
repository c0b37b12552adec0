// Starting a program found on the PATH and waiting for its end, as the POSIX parts of this
// system and its own commands (NET) start systemctl. Header-only, so that a command that does not
// link the platform layer can use it too.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace posix {

// Starts the program named by the first argument, looked up on the PATH, with these arguments
// (the first included) and file actions, in this process's environment. Returns 0 with the
// child's id in `pid`, or the error posix_spawnp gave.
inline int SpawnOnPath(std::vector<std::string> args, const posix_spawn_file_actions_t& actions, pid_t& pid) {
  if (args.empty()) return EINVAL;
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
}

// The child's exit code once it has ended; nothing when a signal ended it or it cannot be
// waited for.
inline std::optional<int> WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace posix
