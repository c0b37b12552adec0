// The built varnelctl at its password prompt on a real pseudo-terminal: a person who presses
// Ctrl+C, or a system that ends the process, gets the terminal back with echo on.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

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

}  // namespace
