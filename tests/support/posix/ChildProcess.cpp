/*
 * Runs child programs with their standard streams on pipes, in two ways. A ChildProcess lives on
 * between calls: its output gathers in an OutputLines buffer as the caller asks for it, and its
 * exit status is collected once and then kept. RunProcess instead feeds the whole input, gathers
 * output and errors apart, and returns after the child has ended. Both start the child through
 * Spawn and turn its wait status into one number through ExitCode.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "OutputLines.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Both ends are close-on-exec, so a child keeps just the copies that Spawn puts on its standard
// descriptors. A stray write end in some other child would keep the reader from seeing the end of
// the output.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
};

void Close(int& fd) {
  if (fd != -1) ::close(fd);
  fd = -1;
}

// The pointers lead into the strings' own buffers, so `texts` must outlive them unchanged. The
// closing null marks the end of the list for posix_spawnp.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A given entry displaces the inherited one of the same name: with LANG=C given, an inherited
// LANG=de is left out, so the child does not get both.
std::vector<std::string> Environment(const ChildOptions& options) {
  std::vector<std::string> entries;
  const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  if (!options.onlyGivenEnvironment) {
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      bool replaced = false;
      for (const std::string& given : options.environment) replaced = replaced || nameOf(given) == nameOf(entry);
      if (!replaced) entries.push_back(entry);
    }
  }
  entries.insert(entries.end(), options.environment.begin(), options.environment.end());
  return entries;
}

// Starts the program with the descriptors given as its standard input, output and error (-1:
// this process's own).
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, const ChildOptions& options, int in,
            int out, int err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in != -1) posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  if (out != -1) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  if (err != -1) posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options.newSession) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> items{program};
  items.insert(items.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = Environment(options);
  auto argv = Pointers(items);
  auto envp = Pointers(environment);
  pid_t pid = -1;
  // The error comes back as the result, not in errno, so the clean-up calls below cannot overwrite
  // it.
  const int error = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

// A normal exit gives its own code; a death by signal gives 128 plus the signal's number, so
// SIGKILL (9) gives 137.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Waits until the descriptor has something to read or the deadline passes; whether it has.
bool Readable(int fd, std::optional<Clock::time_point> deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      // Worked out anew after each interrupted poll, so signals do not lengthen the wait. Rounding
      // up makes 0.3 ms left a wait of 1 ms, not 0; a deadline already passed still gets one look.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, timeout);
    // Also true at the end of the stream or on an error, which poll reports unasked; the read that
    // follows tells them apart.
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) throw std::runtime_error("poll failed");
  }
}

}  // namespace

struct ChildProcess::Impl {
  pid_t pid = -1;
  int out = -1;
  int in = -1;
  OutputLines lines{false};
  std::optional<int> exitCode;

  // Reads more of its output; false at the end of its output.
  bool ReadMore() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n > 0) {
        lines.Append({buffer, static_cast<std::size_t>(n)});
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      lines.End();
      return false;
    }
  }
  std::optional<std::string> Line(std::optional<Clock::time_point> deadline) {
    for (;;) {
      // The buffer comes before the pipe: one read may bring several lines, and poll knows nothing
      // of those already taken in. When the deadline passes in mid-line, the part read stays
      // buffered for the next call.
      if (auto line = lines.Take()) return line;
      if (lines.Ended() || !Readable(out, deadline)) return std::nullopt;
      ReadMore();
    }
  }
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments, ChildOptions options)
    : impl_(std::make_unique<Impl>()) {
  // This process must close its own copy of the write end once the child has one, or reading would
  // not reach an end.
  Pipe out;
  std::optional<Pipe> in;
  if (options.inputPipe) in.emplace();
  try {
    impl_->pid = Spawn(program, arguments, options, in ? in->read : -1, out.write, -1);
  } catch (...) {
    ::close(out.read);
    ::close(out.write);
    if (in) {
      ::close(in->read);
      ::close(in->write);
    }
    throw;
  }
  ::close(out.write);
  impl_->out = out.read;
  // With the child's read end closed here, writing to a child that is gone fails instead of
  // filling a pipe that nobody reads.
  if (in) {
    ::close(in->read);
    impl_->in = in->write;
  }
}

ChildProcess::~ChildProcess() {
  Kill();
  Close(impl_->out);
  Close(impl_->in);
}

std::optional<std::string> ChildProcess::ReadLine() { return impl_->Line(std::nullopt); }

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds within) {
  return impl_->Line(Clock::now() + within);
}

std::string ChildProcess::ReadAll() {
  while (impl_->ReadMore()) {
  }
  return impl_->lines.TakeAll();
}

void ChildProcess::WriteInput(std::string_view text) {
  if (impl_->in == -1) throw std::logic_error("the child's input is not a pipe");
  // A child that is gone must not end the test with SIGPIPE: the write fails instead.
  ::signal(SIGPIPE, SIG_IGN);
  while (!text.empty()) {
    const ssize_t n = ::write(impl_->in, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write to the child");
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ChildProcess::CloseInput() { Close(impl_->in); }

int ChildProcess::Wait() {
  if (!impl_->exitCode) {
    int status = 0;
    while (::waitpid(impl_->pid, &status, 0) < 0) {
      if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    impl_->exitCode = ExitCode(status);
  }
  return *impl_->exitCode;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds within) {
  if (impl_->exitCode) return impl_->exitCode;
  // A descriptor of the process becomes readable when it ends.
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, impl_->pid, 0));
  if (process < 0) throw std::runtime_error("pidfd_open failed");
  const bool ended = Readable(process, Clock::now() + within);
  ::close(process);
  if (!ended) return std::nullopt;
  // The child has ended, so this collects its status without blocking.
  return Wait();
}

bool ChildProcess::Kill() {
  // Once the child is reaped, its pid may belong to another process and must not be signalled.
  if (impl_->exitCode) return false;
  ::kill(impl_->pid, SIGKILL);
  // Waiting reaps the child and shows whether the signal came in time: one that had already exited
  // with 3 gives 3, not 137, and so false.
  return Wait() == 128 + SIGKILL;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments, ChildOptions options,
                         std::string_view input) {
  Pipe in;
  Pipe out;
  Pipe err;
  pid_t pid = -1;
  try {
    pid = Spawn(program, arguments, options, in.read, out.write, err.write);
  } catch (...) {
    for (int fd : {in.read, in.write, out.read, out.write, err.read, err.write}) ::close(fd);
    throw;
  }
  ::close(in.read);
  ::close(out.write);
  ::close(err.write);
  ::signal(SIGPIPE, SIG_IGN);
  ::fcntl(in.write, F_SETFL, O_NONBLOCK);
  // Input and both outputs together, so that a child writing much before it reads cannot stall.
  ProcessResult result;
  // poll skips negative descriptors, so the -1 that Close leaves takes a finished stream out of
  // the set.
  pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  if (input.empty()) Close(fds[2].fd);
  // Only the outputs keep the loop going, as a child may end without reading all its input.
  while (fds[0].fd != -1 || fds[1].fd != -1) {
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd == -1 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        Close(fds[i].fd);
      }
    }
    if (fds[2].fd != -1 && fds[2].revents != 0) {
      const ssize_t n = ::write(fds[2].fd, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      // The input end does not block: a write takes what fits, and EAGAIN leaves the rest for a
      // later round while the outputs are still drained. Other errors, such as a reader that is
      // gone, drop the remaining input without failing the call.
      if (input.empty() || (n < 0 && errno != EINTR && errno != EAGAIN)) Close(fds[2].fd);
    }
  }
  // Still open if the child closed both outputs before taking all its input; a child that reads to
  // the end would otherwise keep the wait below from returning.
  Close(fds[2].fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = ExitCode(status);
  return result;
}
