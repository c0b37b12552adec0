// The terminal of a POSIX process: /dev/tty, the controlling terminal, whatever the standard
// streams are bound to; echo is switched off while the secret is typed and restored afterwards,
// also when reading fails and when a signal ends the process at the prompt (Ctrl+C, a kill).
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "platform/Terminal.h"

namespace {

// The signals that end a process by default and that a person or the system sends to a program
// waiting at a prompt.
constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What a signal handler needs to put the terminal back: set before the handlers are installed,
// read only by them.
int gEchoFd = -1;
termios gSavedTerminal{};

// Puts the terminal back as it was, then lets the signal do what it does by default (end the
// process, with the status a shell expects). Only async-signal-safe calls.
extern "C" void RestoreTerminalAndEnd(int signal) {
  ::tcsetattr(gEchoFd, TCSAFLUSH, &gSavedTerminal);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
    gEchoFd = fd_;
    gSavedTerminal = saved_;
    struct sigaction restore {};
    restore.sa_handler = RestoreTerminalAndEnd;
    sigemptyset(&restore.sa_mask);
    for (const int signal : kEndingSignals) sigaddset(&restore.sa_mask, signal);
    // A signal the process was told to ignore (a command started in the background) stays
    // ignored.
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      ::sigaction(kEndingSignals[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &restore, nullptr);
    }
    active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    if (gEchoFd == fd_) {
      for (std::size_t i = 0; i < kEndingSignals.size(); ++i) ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
      gEchoFd = -1;
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  std::array<struct sigaction, kEndingSignals.size()> previous_{};
  bool active_ = false;
};

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// One line typed at the controlling terminal after the prompt, with echo off while it is typed
// when `secret`.
std::optional<std::string> ReadLineFromTerminal(std::string_view prompt, bool secret) {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> line;
  {
    WriteAll(fd, prompt);
    std::optional<EchoOff> echoOff;
    if (secret) echoOff.emplace(fd);
    std::string typed;
    char c = 0;
    for (;;) {
      const ssize_t n = ::read(fd, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (c == '\n' || c == '\r') {
        line = std::move(typed);
        break;
      }
      typed += c;
    }
  }
  if (secret) WriteAll(fd, "\n");
  ::close(fd);
  return line;
}

}  // namespace

std::optional<std::string> ReadSecretFromTerminal(std::string_view prompt) {
  return ReadLineFromTerminal(prompt, true);
}

std::optional<std::string> AskOnTerminal(std::string_view prompt) {
  if (::isatty(STDIN_FILENO) == 0) return std::nullopt;
  return ReadLineFromTerminal(prompt, false);
}

// POSIX programs get their arguments and write their streams as bytes: UTF-8 here.
std::vector<std::string> ProgramArguments(int argc, char* argv[]) { return {argv + 1, argv + argc}; }

void UseUtf8StandardStreams() {}
