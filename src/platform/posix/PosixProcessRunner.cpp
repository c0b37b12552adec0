// Starting programs on a POSIX system.
//
// - A detached start spawns the program in a session of its own, with /dev/null for its standard
//   input, output and error, and does not wait for it: a thread of this process waits for its
//   end. So the program leaves no zombie behind, whatever reaps orphans on this system (a
//   container's first process may reap none), and holds none of this process's streams: whoever
//   reads the window's output (a shell's pipe, a launcher, a test) sees it end when the window
//   ends, not when a terminal it opened lets go of the output.
// - A batch runs from the text its caller wrote into the batch file, never from the file read
//   back: line by line (lines as SplitLines makes them, blank lines skipped), each line with
//   /bin/sh -c, one after the other, with standard output in the file its command line names
//   (a regular file only, reached without following a symbolic link anywhere below the machine
//   root and never waited for as a FIFO), standard error collected for the caller (NET
//   prints there in code page 866), standard input from /dev/null, and the program's own
//   commands first on its PATH.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"
#include "platform/CommandLine.h"
#include "platform/ProcessRunner.h"
#include "platform/SystemWords.h"
#include "platform/posix/HostFiles.h"
#include "platform/posix/PosixServiceConsole.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Null-terminated pointer arrays over owned strings, for execve and posix_spawn.
class ArgvBlock {
 public:
  explicit ArgvBlock(std::vector<std::string> items) : items_(std::move(items)) {
    for (std::string& item : items_) pointers_.push_back(item.data());
    pointers_.push_back(nullptr);
  }
  ArgvBlock(const ArgvBlock&) = delete;
  ArgvBlock& operator=(const ArgvBlock&) = delete;
  char* const* Get() { return pointers_.data(); }

 private:
  std::vector<std::string> items_;
  std::vector<char*> pointers_;
};

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) variables.emplace_back(*entry);
  return variables;
}

// The environment with `dir` put first on PATH.
std::vector<std::string> EnvironmentWithPathFirst(const fs::path& dir) {
  std::vector<std::string> variables = CurrentEnvironment();
  if (dir.empty()) return variables;
  for (std::string& variable : variables) {
    if (variable.starts_with("PATH=")) {
      const std::string rest = variable.substr(5);
      variable = "PATH=" + dir.string() + (rest.empty() ? "" : ":" + rest);
      return variables;
    }
  }
  variables.push_back("PATH=" + dir.string() + ":/usr/local/bin:/usr/bin:/bin");
  return variables;
}

// The first executable file of that name on the PATH, or nothing.
std::string FindOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    const std::string candidate = (dir.empty() ? fs::path(".") : fs::path(dir)) / fs::path(name);
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

void WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* Get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* Get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
};

// Starts the program in a session of its own without waiting for it; see the top of this file.
void SpawnDetached(const std::string& executable, std::vector<std::string> arguments) {
  ArgvBlock argv(std::move(arguments));
  FileActions actions;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    ::posix_spawn_file_actions_addopen(actions.Get(), fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  SpawnAttributes attributes;
  ::posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  if (::posix_spawn(&pid, executable.c_str(), actions.Get(), attributes.Get(), argv.Get(), environ) != 0) return;
  try {
    std::thread([pid] { WaitFor(pid); }).detach();
  } catch (const std::system_error&) {
    // No thread to wait with: the program runs on, and whoever adopts it after this process
    // ends collects it.
  }
}

// The lines of the batch that hold a command.
std::vector<std::string> BatchLines(std::string_view text) {
  std::vector<std::string> lines;
  for (const std::string_view line : SplitLines(text)) {
    if (!Trim(line).empty()) lines.emplace_back(line);
  }
  return lines;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Everything in the file from its beginning.
std::string ReadFromStart(int fd) {
  std::string bytes;
  char buffer[4096];
  off_t at = 0;
  while (true) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      at += n;
    } else if (n == 0 || errno != EINTR) {
      return bytes;
    }
  }
}

class PosixProcessRunner final : public ProcessRunner {
 public:
  PosixProcessRunner(MachineRoot root, fs::path toolDir) : root_(std::move(root)), toolDir_(std::move(toolDir)) {}

  void StartDetached(std::string_view commandLine) override {
    const ProgramCommandLine line = SplitProgramCommandLine(commandLine);
    if (line.program.empty()) return;
    const std::string executable = root_.HostPath(line.program).string();
    std::vector<std::string> arguments{executable};
    for (std::string& argument : SplitAtBlanks(line.arguments)) arguments.push_back(std::move(argument));
    SpawnDetached(executable, std::move(arguments));
  }

  // What the batch printed on its standard error reaches this process's standard error as UTF-8.
  void RunAndWait(std::string_view commandLine, std::string_view batchText) override {
    const std::string errors = RunAndWaitForErrors(commandLine, batchText);
    const std::string text = cp1251::ToUtf8(OemToAnsi(errors));
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }

  std::string RunAndWaitForErrors(std::string_view commandLine, std::string_view batchText) override {
    const BatchCommandLine command = ParseBatchCommandLine(commandLine);
    // The redirection is set up first, as the command processor does: when the output file
    // cannot be created, nothing of the batch runs.
    // A FIFO, a device or a link in its place (or a link on the way) is not written through.
    std::string refused;
    FileDescriptor output(!command.output ? -1 : OpenMachineFile(root_, *command.output, /*write=*/true, refused));
    // What the command processor prints then on its standard error, in its code page: why.
    if (command.output && output.Get() < 0) {
      return AnsiToOem(ShownPath(root_, *command.output) + ": " + refused + "\r\n");
    }
    // The batch's standard error is collected in a file of its own that has no name.
    FileDescriptor errors(::memfd_create("batch-errors", MFD_CLOEXEC));

    ArgvBlock environment(EnvironmentWithPathFirst(toolDir_));
    for (const std::string& line : BatchLines(batchText)) {
      FileActions actions;
      ::posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
      if (output.Get() >= 0) ::posix_spawn_file_actions_adddup2(actions.Get(), output.Get(), STDOUT_FILENO);
      if (errors.Get() >= 0) ::posix_spawn_file_actions_adddup2(actions.Get(), errors.Get(), STDERR_FILENO);
      ArgvBlock argv({"/bin/sh", "-c", line});
      pid_t pid = 0;
      const int error = ::posix_spawn(&pid, "/bin/sh", actions.Get(), nullptr, argv.Get(), environment.Get());
      if (error != 0) {
        throw ProcessStartError(FormatText("Cannot start \"%s\". ", command.batch) + SystemErrorText(error));
      }
      WaitFor(pid);
    }
    return errors.Get() >= 0 ? ReadFromStart(errors.Get()) : std::string();
  }

  void OpenWithProgram(std::string_view path) override {
    const std::string opener = FindOnPath("xdg-open");
    if (opener.empty()) return;
    SpawnDetached(opener, {opener, root_.HostPath(path).string()});
  }

  // There is no services.msc here: see PosixServiceConsole.h for what opens in its place.
  void OpenServiceConsole(std::string_view, std::string_view serviceName) override {
    ServiceConsoleTools tools;
    std::error_code ec;
    if (fs::exists(fs::path(CockpitServicesManifest), ec)) tools.browserOpener = FindOnPath("xdg-open");
    tools.terminal = FindOnPath("x-terminal-emulator");
    std::vector<std::string> command = ServiceConsoleCommand(serviceName, tools);
    if (command.empty()) throw AppError(ServiceConsoleHelp(serviceName));
    const std::string program = command.front();
    SpawnDetached(program, std::move(command));
  }

 private:
  MachineRoot root_;
  fs::path toolDir_;
};

// The folder of the program's own NET command: beside the running program (a build folder),
// else the folder the installation gives it, found from the program's own folder; nothing when
// neither holds it.
fs::path InstalledToolDir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path beside = self.parent_path();
  for (const fs::path& dir : {beside, (beside / VARNEL_TOOL_DIR_FROM_PROGRAM).lexically_normal()}) {
    const fs::path net = dir / "NET";
    if (fs::is_regular_file(net, ec) && ::access(net.c_str(), X_OK) == 0) return dir;
  }
  return {};
}

}  // namespace

std::unique_ptr<ProcessRunner> MakeSystemProcessRunner(MachineRoot root, fs::path toolDir) {
  return std::make_unique<PosixProcessRunner>(std::move(root), std::move(toolDir));
}

ProcessRunner& SystemProcessRunner() {
  static PosixProcessRunner runner(MachineRoot::FromEnvironment(), InstalledToolDir());
  return runner;
}
