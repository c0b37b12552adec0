// The built varnelctl as a real process, in a session of its own without a terminal, against a
// temporary machine root: the gate in front of every command, the exit codes, and a store held
// by another program.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "cli/Varnelctl.h"
#include "common/Cp1251.h"
#include "model/GeneralSettings.h"
#include "model/UserList.h"
#include "platform/SqliteRegistry.h"
#include "support/TempRoot.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the program with VARNEL_ROOT set, the input on its standard input, in a new session so
// that it has no controlling terminal.
Outcome RunProgram(const fs::path& root, std::vector<std::string> args, const std::string& input,
                   std::vector<std::string> launcher = {}, fs::path program = VARNELCTL) {
  int in[2], out[2], err[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  std::vector<std::string> argv = launcher;
  argv.push_back(program.string());
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (auto& arg : argv) argp.push_back(arg.data());
  argp.push_back(nullptr);
  std::vector<std::string> env{"VARNEL_ROOT=" + root.string(), "ASAN_OPTIONS=detect_leaks=0",
                               "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  Outcome outcome;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program;
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return outcome;
  }
  if (!input.empty()) {
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  }
  ::close(in[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open = 2;
  while (open > 0 && ::poll(fds, 2, 60000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

class GateProcessTest : public ::testing::Test {
 protected:
  void StoreAdministrator(const std::string& password) {
    TUserListClass users;
    users.AddUser("ADMINISTRATOR", 0, password, "", "Administrator", "", true);
    users.SaveToRegistry(*OpenMachineStore(root_.Root()));
  }
  Outcome Run(std::vector<std::string> args, const std::string& input = "") {
    return RunProgram(root_.Dir(), std::move(args), input);
  }
  fs::path PasswordFile(const std::string& text) {
    const fs::path file = root_.Dir() / "password";
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  TempRoot root_;
};

struct GateCase {
  const char* name;
  std::string stored;  // the Administrator's stored password
  std::vector<std::string> args;
  std::string input;
  int code;
  std::string err;  // a part of standard error; empty for none at all
};

class GateCases : public GateProcessTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(GateCases, DecidesAsTheWindowDoes) {
  StoreAdministrator(GetParam().stored);
  std::vector<std::string> args = GetParam().args;
  for (auto& arg : args) {
    if (arg == "FILE") arg = PasswordFile("Secret1 \nsecond line\n").string();
  }
  const std::string before = ReadBytes(root_.Root().StoreFile());
  const Outcome outcome = Run(args, GetParam().input);
  EXPECT_EQ(outcome.code, GetParam().code) << outcome.err;
  if (GetParam().err.empty()) {
    EXPECT_EQ(outcome.err, "");
    EXPECT_THAT(outcome.out, HasSubstr("Administrator"));
  } else {
    EXPECT_THAT(outcome.err, HasSubstr(GetParam().err));
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_EQ(ReadBytes(root_.Root().StoreFile()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GateCases,
    ::testing::Values(
        GateCase{"RightPasswordOnStandardInput", "Secret1", {"--admin-password-stdin", "show"}, "Secret1\n", 0, ""},
        GateCase{"RightPasswordInAFileWithItsBlank", "Secret1 ", {"show", "--admin-password-file", "FILE"}, "", 0, ""},
        GateCase{"RightPasswordWithCrLf", "Secret1", {"--admin-password-stdin", "show", "--json"}, "Secret1\r\n", 0, ""},
        GateCase{"WrongLetterCase", "Secret1", {"--admin-password-stdin", "show"}, "secret1\n", 1,
                 "varnelctl: Пароль неверный. Приложение будет закрыто!\n"},
        GateCase{"TrailingBlankDiffers", "Secret1", {"--admin-password-file", "FILE", "show"}, "", 1,
                 "Пароль неверный. Приложение будет закрыто!"},
        GateCase{"MissingOnStandardInput", "Secret1", {"--admin-password-stdin", "show"}, "", 1,
                 "Пароль пользователя Administrator не получен со стандартного ввода"},
        GateCase{"MissingWithoutATerminal", "Secret1", {"show"}, "Secret1\n", 1, "нет терминала"},
        GateCase{"PasswordFileMissing", "Secret1", {"--admin-password-file", "/nonexistent/password", "show"}, "", 1,
                 "Не удалось прочитать пароль пользователя Administrator из файла \"/nonexistent/password\""},
        GateCase{"SentinelPassword", "*qlxrt*", {"--admin-password-stdin", "show"}, "*qlxrt*\n", 1,
                 "varnelctl: Ошибка с анализом паролей!\n"},
        GateCase{"BothSourcesGiven", "Secret1", {"--admin-password-stdin", "--admin-password-file", "FILE", "show"},
                 "", 2, "excludes"},
        GateCase{"NoSuchCommand", "Secret1", {"--admin-password-stdin", "frobnicate"}, "Secret1\n", 2, "A subcommand is required"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(GateProcessTest, WrongTypeOfAStoredValueEndsWithItsName) {
  StoreAdministrator("Secret1");
  {
    auto store = OpenMachineStore(root_.Root());
    // A text where a number belongs (short enough not to be taken for one that is too long).
    store->WriteString(*store->OpenKey(SettingsKey), "ServerTCPPort", "61");
  }
  const Outcome outcome = Run({"--admin-password-stdin", "show"}, "Secret1\n");
  EXPECT_EQ(outcome.code, ExitRefused);
  EXPECT_EQ(outcome.err, "varnelctl: Invalid data type for 'ServerTCPPort'\n");
  EXPECT_EQ(outcome.out, "");
}

TEST_F(GateProcessTest, HelpNamesTheExitCodes) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"import", "--help"}, {"user", "add", "--help"}}) {
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.code, ExitDone);
    EXPECT_THAT(outcome.out, HasSubstr("Коды завершения: 0 — выполнено; 1 — отказ или ошибка"));
    EXPECT_THAT(outcome.out, HasSubstr("2 — неверная командная строка"));
  }
  // Help asks for no password and touches no store.
  EXPECT_FALSE(fs::exists(root_.Root().StoreFile()));
}

TEST_F(GateProcessTest, WithoutRightsOnlyTheRightsMessageAndNothingIsTouched) {
  StoreAdministrator("Secret1");
  const fs::path storeFile = root_.Root().StoreFile();
  const std::string before = ReadBytes(storeFile);
  std::vector<std::string> launcher;
  fs::path program = VARNELCTL;
  TempRoot place;
  const auto readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  if (::geteuid() == 0) {
    // Root may write anything: the program runs as an unprivileged user, from a copy it may read.
    program = place.Dir() / "varnelctl";
    fs::copy_file(VARNELCTL, program);
    fs::permissions(place.Dir(), readable);
    fs::permissions(root_.Dir(), readable | fs::perms::owner_write);
    launcher = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  } else {
    fs::permissions(storeFile, fs::perms::owner_read);
    fs::permissions(root_.Dir(), readable);
  }
  // Rights come first: no password is asked for, so none is needed for the message.
  const Outcome outcome = RunProgram(root_.Dir(), {"set", "ServerTCPPort=1"}, "", launcher, program);
  fs::permissions(root_.Dir(), fs::perms::owner_all);
  EXPECT_EQ(outcome.code, ExitRefused);
  EXPECT_EQ(outcome.err,
            "varnelctl: Для запуска программы необходимы права администратора \nWindows. Для Windows Vista / "
            "Windows 7 требуется\nзапуск от имени администратора\n");
  EXPECT_EQ(ReadBytes(storeFile), before);
}

TEST_F(GateProcessTest, AStoreHeldByAnotherProgramGivesItsMessageNotAHang) {
  StoreAdministrator("Secret1");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(root_.Root().StoreFile().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM registry_value WHERE 0;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = Run({"--admin-password-stdin", "set", "ServerTCPPort=1"}, "Secret1\n");
  const auto waited = std::chrono::steady_clock::now() - start;
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(outcome.code, ExitRefused);
  EXPECT_THAT(outcome.err, HasSubstr("занято другой программой"));
  EXPECT_LT(waited, std::chrono::seconds(30));
  EXPECT_EQ(LoadGeneralSettings(*OpenMachineStore(root_.Root()))->ServerTCPPort, 6110);
}

}  // namespace
