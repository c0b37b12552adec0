// `rollback` and `revert` on a real pseudo-terminal: each shows what it would change and asks;
// anything but yes writes nothing; yes writes it. `--yes`, and a script without a terminal (the
// other command-line tests), are not asked.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/ConfigWrite.h"
#include "model/GeneralSettings.h"
#include "model/StoreRevision.h"
#include "platform/PlatformServices.h"
#include "support/TempRoot.h"

namespace {

class RollbackPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = OpenSystemStore(root_.Root());
    TUserListClass users;
    users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
    GeneralSettings settings;
    ASSERT_EQ(SaveConfigurationAt(*store, 0, users, settings, ChangeSourceOf("test")).result, WriteResult::Written);
    settings.ServerTCPPort = 7001;
    ASSERT_EQ(SaveConfigurationAt(*store, 1, users, settings, ChangeSourceOf("test")).result, WriteResult::Written);
    std::ofstream(root_.Dir() / "password") << "adm\n";
    // A password file only its owner may read, as varnelctl asks.
    std::filesystem::permissions(root_.Dir() / "password",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  // Runs varnelctl with the arguments on a terminal of its own; once the question is up, types
  // `answer`. The output and the exit code.
  std::pair<std::string, int> OnTerminal(const std::vector<std::string>& args, const std::string& answer) {
    int master = -1;
    int slave = -1;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string password = (root_.Dir() / "password").string();
    const pid_t child = ::fork();
    if (child == 0) {
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      ::dup2(slave, 2);
      ::close(master);
      ::setenv("VARNEL_ROOT", root_.Dir().c_str(), 1);
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      std::vector<const char*> argv{"varnelctl", "--admin-password-file", password.c_str()};
      for (const std::string& arg : args) argv.push_back(arg.c_str());
      argv.push_back(nullptr);
      ::execv(VARNELCTL, const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    ::close(slave);
    std::string out;
    bool answered = answer.empty();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      pollfd ready{master, POLLIN, 0};
      if (::poll(&ready, 1, 100) > 0) {
        char buffer[512];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // the program ended and closed the terminal
        out.append(buffer, static_cast<std::size_t>(n));
      }
      if (!answered && out.find("[д/Н]: ") != std::string::npos) {
        answered = true;
        EXPECT_EQ(::write(master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no end; output so far: " << out;
        ::kill(child, SIGKILL);
        break;
      }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    EXPECT_TRUE(answered) << out;
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }
  int Port() { return LoadGeneralSettings(*OpenSystemStore(root_.Root()))->ServerTCPPort; }

  TempRoot root_;
};

TEST_F(RollbackPrompt, ShowsWhatItWouldChangeAndWritesOnlyOnYes) {
  const auto [declinedOut, declined] = OnTerminal({"rollback", "0"}, "н\n");
  EXPECT_NE(declinedOut.find("ServerTCPPort"), std::string::npos) << declinedOut;
  EXPECT_NE(declinedOut.find("Откатить конфигурацию к ревизии 0? [д/Н]: "), std::string::npos) << declinedOut;
  EXPECT_EQ(declined, 1);
  EXPECT_EQ(Port(), 7001);

  const auto [acceptedOut, accepted] = OnTerminal({"rollback", "0"}, "д\n");
  EXPECT_EQ(accepted, 0) << acceptedOut;
  EXPECT_EQ(Port(), 6110);

  // Undoing the rollback just made, asked the same way.
  const auto [revertOut, reverted] = OnTerminal({"revert", "3"}, "да\n");
  EXPECT_NE(revertOut.find("Прослушивать порт TCP/IP: 6110 → 7001"), std::string::npos) << revertOut;
  EXPECT_EQ(reverted, 0) << revertOut;
  EXPECT_EQ(Port(), 7001);
}

TEST_F(RollbackPrompt, WithYesAsksNothing) {
  const auto [out, code] = OnTerminal({"rollback", "0", "--yes"}, "");
  EXPECT_EQ(out.find("[д/Н]"), std::string::npos) << out;
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(Port(), 6110);
}

}  // namespace
