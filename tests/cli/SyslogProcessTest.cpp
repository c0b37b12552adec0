// The built varnelctl's entries as syslog(3) hands them over: the program runs in a mount
// namespace of its own whose /dev holds only "log", a datagram socket of this test, which reads
// what a log daemon would.
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "model/UserList.h"
#include "platform/posix/SqliteRegistry.h"
#include "support/ChildProcess.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class SyslogProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Namespaces of its own (user and mount) are what the test needs of the machine.
    if (RunProcess("unshare", {"-rm", "true"}).exitCode != 0) GTEST_SKIP() << "no mount namespace for the test";
    fs::create_directory(dev_);
    const std::string path = (dev_ / "log").string();
    socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    TUserListClass users;
    users.AddUser("Administrator", 0, "Secret1", "", "Administrator", "", true);
    users.SaveToRegistry(*OpenMachineStore(root_.Root()));
    root_.MakeWindowsDir("C:\\VIRE\\Tarvex");
  }
  void TearDown() override {
    if (socket_ >= 0) close(socket_);
  }

  // varnelctl with the test's socket as /dev/log; its exit code.
  int Run(std::vector<std::string> args, const std::string& input, const std::vector<std::string>& moreEnv = {}) {
    std::vector<std::string> argv{"-rm",         "sh",     "-c", "mount --bind \"$0\" /dev && exec \"$@\"",
                                  dev_.string(), VARNELCTL};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::vector<std::string> env{
        "VARNEL_ROOT=" + root_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0",
        "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    std::vector<std::string> all = env;
    all.insert(all.end(), moreEnv.begin(), moreEnv.end());
    const ProcessResult result =
        RunProcess("unshare", argv, {.environment = all, .onlyGivenEnvironment = true, .newSession = true}, input);
    EXPECT_EQ(result.err.find("mount"), std::string::npos) << result.err;
    return result.exitCode;
  }

  // The entries received, each as the datagram syslog(3) sent.
  std::vector<std::string> Received() {
    std::vector<std::string> entries;
    char buffer[4096];
    for (ssize_t size; (size = recv(socket_, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0;) {
      entries.emplace_back(buffer, static_cast<std::size_t>(size));
    }
    return entries;
  }

  TempRoot root_;
  fs::path dev_ = root_.Dir() / "dev";
  int socket_ = -1;
};

TEST_F(SyslogProcessTest, AChangeIsAnInformationEntryUnderTheProgramsName) {
  ASSERT_EQ(Run({"--admin-password-stdin", "set", "ServerTCPPort=6111", "UseDCOM=tcp"}, "Secret1\n"), 0);
  const std::vector<std::string> entries = Received();
  ASSERT_EQ(entries.size(), 1u);
  // Facility user (1), level information (6): 1 * 8 + 6.
  EXPECT_THAT(entries[0], StartsWith("<14>"));
  EXPECT_THAT(entries[0], HasSubstr(" varnelctl["));
  EXPECT_THAT(entries[0], HasSubstr("]: varnelctl set: записано; учетные записи: добавлено 0, удалено 0, изменено 0; "
                                    "параметров изменено: 2; пользователь системы: "));
}

TEST_F(SyslogProcessTest, AWrongAdministratorPasswordIsAWarningAndNothingElseIs) {
  ASSERT_EQ(Run({"--admin-password-stdin", "set", "ServerTCPPort=6111"}, "secret1\n"), 1);
  ASSERT_EQ(Run({"--admin-password-stdin", "show"}, "Secret1\n"), 0);
  const std::vector<std::string> entries = Received();
  ASSERT_EQ(entries.size(), 1u);
  // Level warning (4): 1 * 8 + 4.
  EXPECT_THAT(entries[0], StartsWith("<12>"));
  EXPECT_THAT(entries[0], HasSubstr("]: varnelctl set: отказ — неверный пароль пользователя Administrator; "
                                    "пользователь системы: "));
  EXPECT_THAT(entries[0], ::testing::Not(HasSubstr("ecret1")));
}

// Whoever sets SUDO_USER (or names an account) cannot write control characters into the log:
// they are escapes there, as in the program's other output.
TEST_F(SyslogProcessTest, ControlCharactersOfTheSudoUserAndOfANameAreEscapes) {
  ASSERT_EQ(Run({"--admin-password-stdin", "user", "remove", "ghost\x1b[2J"}, "Secret1\n", {"SUDO_USER=eve\x1b[31m\a"}),
            1);
  const std::vector<std::string> entries = Received();
  ASSERT_EQ(entries.size(), 1u);
  for (const char c : entries[0]) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << entries[0];
  EXPECT_THAT(entries[0], HasSubstr("sudo: eve\\x1b[31m\\a"));
}

}  // namespace
