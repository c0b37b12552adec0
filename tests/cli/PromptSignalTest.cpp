// The built varnelctl at its password prompts on a real pseudo-terminal: a person who presses
// Ctrl+C, or a system that ends the process, gets the terminal back with echo on; the prompts
// say whose password they ask for.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/TempRoot.h"

namespace {

bool Echoes(int terminal) {
  termios now{};
  return ::tcgetattr(terminal, &now) == 0 && (now.c_lflag & ECHO) != 0;
}

struct SignalCase {
  const char* name;
  int signal;
  bool typed;  // Ctrl+C typed on the terminal, else the signal sent to the process
};

class PromptSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(PromptSignal, RestoresEchoAndEndsByTheSignal) {
  const TempRoot root;
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(Echoes(slave));

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The program's own session with the pseudo-terminal as its controlling terminal, as in a
    // terminal window.
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::close(master);
    ::setenv("VARNEL_ROOT", root.Dir().c_str(), 1);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ::execl(VARNELCTL, "varnelctl", "show", static_cast<char*>(nullptr));
    ::_exit(127);
  }

  // The prompt is up when echo goes off; the program's output is drained meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Echoes(slave) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(Echoes(slave)) << "the program never asked for the password";

  if (GetParam().typed) {
    const char interrupt = '\x03';
    ASSERT_EQ(::write(master, &interrupt, 1), 1);
  } else {
    ASSERT_EQ(::kill(child, GetParam().signal), 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal) << "status " << status;
  EXPECT_TRUE(Echoes(slave)) << "the terminal was left without echo";
  ::close(master);
  ::close(slave);
}

INSTANTIATE_TEST_SUITE_P(Cases, PromptSignal,
                         ::testing::Values(SignalCase{"CtrlC", SIGINT, true}, SignalCase{"Terminate", SIGTERM, false},
                                           SignalCase{"HangUp", SIGHUP, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// What the terminal shows, read until it ends with `text` (or nothing more comes for a while).
std::string ReadUntil(int terminal, std::string_view text, std::string& shown) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::string_view(shown).ends_with(text) && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 100) != 1) continue;
    char buffer[256];
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  return shown;
}

TEST(PasswordPrompts, NameTheAccountWhosePasswordTheyAskFor) {
  const TempRoot root;
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::close(master);
    ::setenv("VARNEL_ROOT", root.Dir().c_str(), 1);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ::execl(VARNELCTL, "varnelctl", "user", "add", "kassir", "--role", "2", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string shown;
  // Whatever fails, the program does not outlive the test.
  struct EndChild {
    pid_t pid;
    ~EndChild() {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } endChild{child};
  // A fresh store: the Administrator has no password yet, so Enter alone opens the gate.
  for (const auto& [prompt, typed] :
       std::vector<std::pair<std::string, std::string>>{{"Пароль пользователя Administrator: ", "\n"},
                                                        {"Новый пароль пользователя kassir: ", "Secret1\n"},
                                                        {"Подтверждение пароля пользователя kassir: ", "Secret1\n"}}) {
    ASSERT_TRUE(ReadUntil(master, prompt, shown).ends_with(prompt)) << shown;
    // A person types once the prompt has turned echo off; what comes earlier is flushed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Echoes(slave) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  endChild.pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; " << shown;
  ::close(master);
  ::close(slave);
}

}  // namespace
