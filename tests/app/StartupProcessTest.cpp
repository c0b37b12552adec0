// The start-up checks of the built program, run as a real process on its own X server (Xvfb)
// against a temporary machine root. Its windows are watched and answered from outside with
// xdotool, as a person at the screen would: the test sees only what is shown and the exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Cp1251.h"
#include "model/UserList.h"
#include "platform/SqliteRegistry.h"
#include "support/TempRoot.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kMainWindow = "Tarvex Varnel: программа конфигурации";
const std::string kErrorDisplay = "Varnel: программа конфигурации";
const std::string kStartupBox = "Ошибка";
const std::string kPasswordPrompt = "Varnel: ввод пароля";

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts a program with the environment given (added to this process's own); its standard
// output goes to `out` when that is not -1.
pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& extraEnv, int out = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& extra : extraEnv) replaced = replaced || extra.substr(0, extra.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out != -1) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  auto args = Pointers(argv);
  auto envp = Pointers(env);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One X server for the test, on a display number it picks itself. A server that started while
// another on the same number was going away may take no connections: then another one starts.
class XServer {
 public:
  XServer() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      Start();
      if (Answers()) return;
      Stop();
    }
    throw std::runtime_error("no X server that takes connections");
  }
  ~XServer() { Stop(); }
  const std::string& Display() const { return display_; }

 private:
  void Start() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                 {});
    ::close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char ch = 0;
    while (::poll(&wait, 1, 20000) > 0 && ::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    ::close(fds[0]);
    display_ = ":" + number;
  }
  bool Answers() const {
    if (display_ == ":") return false;
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t probe = Spawn({"xdotool", "getdisplaygeometry"}, {"DISPLAY=" + display_}, devnull);
    ::close(devnull);
    return WaitFor(probe) == 0;
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    WaitFor(pid_);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
};

// What a session showed and how it ended.
struct Outcome {
  int exitCode = -1;
  bool mainWindowShown = false;
  std::vector<std::string> windowsAnswered;
};

// A window the session waits for, and the xdotool commands that answer it once it shows.
struct Answer {
  std::string title;
  std::vector<std::vector<std::string>> commands;
};

class StartupProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new XServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  std::string Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = Spawn(args, {"DISPLAY=" + server_->Display()}, fds[1]);
    ::close(fds[1]);
    std::string out;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    WaitFor(pid);
    return out;
  }

  // The visible windows: id and title.
  std::vector<std::pair<std::string, std::string>> VisibleWindows() {
    std::vector<std::pair<std::string, std::string>> windows;
    std::istringstream ids(Xdotool({"search", "--onlyvisible", "--name", "."}));
    for (std::string id; ids >> id;) {
      std::string title = Xdotool({"getwindowname", id});
      while (!title.empty() && title.back() == '\n') title.pop_back();
      windows.emplace_back(id, title);
    }
    return windows;
  }

  // Runs the program against the machine root and answers its windows in order.
  Outcome Run(const std::vector<Answer>& answers, const std::vector<std::string>& launcher = {},
              const fs::path& program = VARNEL_PROGRAM) {
    std::vector<std::string> argv = launcher;
    argv.push_back(program.string());
    const pid_t pid = Spawn(argv, {"DISPLAY=" + server_->Display(), "QT_QPA_PLATFORM=xcb",
                                   "VARNEL_ROOT=" + root_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0"});
    Outcome outcome;
    std::size_t next = 0;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the program did not end; answered " << next << " windows";
        ::kill(pid, SIGKILL);
        WaitFor(pid);
        return outcome;
      }
      for (const auto& [id, title] : VisibleWindows()) {
        if (title == kMainWindow) outcome.mainWindowShown = true;
        if (next < answers.size() && title == answers[next].title) {
          Xdotool({"windowfocus", id});
          std::this_thread::sleep_for(300ms);
          for (const auto& command : answers[next].commands) Xdotool(command);
          outcome.windowsAnswered.push_back(title);
          ++next;
          break;
        }
      }
      std::this_thread::sleep_for(100ms);
    }
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
  }

  void StoreAdministrator(const std::string& password) {
    auto store = OpenMachineStore(root_.Root());
    TUserListClass users;
    users.AddUser(AdministratorName, 0, password, "", "", "", true);
    ASSERT_TRUE(users.SaveToRegistry(*store));
  }

  static inline XServer* server_ = nullptr;
  TempRoot root_;
};

const std::vector<std::string> kPressEnter = {"key", "Return"};

std::vector<std::vector<std::string>> TypeAndEnter(const std::string& text) {
  return {{"type", "--delay", "20", text}, kPressEnter};
}

TEST_F(StartupProcessTest, RightPasswordOpensTheWindowAndClosingEndsWithCodeZero) {
  StoreAdministrator("Secret1");
  const Outcome outcome = Run({{kPasswordPrompt, TypeAndEnter("Secret1")},
                               // Shift+Tab from the first control reaches "Закрыть", the last one.
                               {kMainWindow, {{"key", "shift+Tab"}, {"key", "space"}}}});
  EXPECT_TRUE(outcome.mainWindowShown);
  EXPECT_EQ(outcome.windowsAnswered, (std::vector<std::string>{kPasswordPrompt, kMainWindow}));
  EXPECT_EQ(outcome.exitCode, 0);
}

struct FailedStart {
  const char* name;
  std::string storedPassword;
  std::vector<Answer> answers;
};

void PrintTo(const FailedStart& c, std::ostream* out) { *out << c.name; }

class FailedStartTest : public StartupProcessTest, public ::testing::WithParamInterface<FailedStart> {};

TEST_P(FailedStartTest, EndsWithCodeZeroAndNoMainWindow) {
  StoreAdministrator(GetParam().storedPassword);
  const Outcome outcome = Run(GetParam().answers);
  std::vector<std::string> expected;
  for (const auto& answer : GetParam().answers) expected.push_back(answer.title);
  EXPECT_EQ(outcome.windowsAnswered, expected);
  EXPECT_FALSE(outcome.mainWindowShown);
  EXPECT_EQ(outcome.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedStartTest,
    ::testing::Values(
        FailedStart{"WrongPassword", "Secret1", {{kPasswordPrompt, TypeAndEnter("secret1")}, {kStartupBox, {kPressEnter}}}},
        FailedStart{"PromptCancelled", "Secret1", {{kPasswordPrompt, {{"key", "Escape"}}}}},
        FailedStart{"NoAdministratorPassword", "*qlxrt*", {{kStartupBox, {kPressEnter}}}}),
    [](const ::testing::TestParamInfo<FailedStart>& testCase) { return std::string(testCase.param.name); });

TEST_F(StartupProcessTest, CorruptStoreIsReportedAndLeftAsItIs) {
  const fs::path store = root_.Root().StoreFile();
  { std::ofstream(store, std::ios::binary) << "not a store at all\n"; }
  const Outcome outcome = Run({{kErrorDisplay, {kPressEnter}}});
  EXPECT_EQ(outcome.windowsAnswered, std::vector<std::string>{kErrorDisplay});
  EXPECT_FALSE(outcome.mainWindowShown);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(ReadBytes(store), "not a store at all\n");
}

// The program only reads at its start: another process's open write transaction neither holds it
// back nor shows it the change not yet committed.
TEST_F(StartupProcessTest, StartsWhileAnotherProcessHoldsTheWriteLock) {
  StoreAdministrator("Secret1");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(root_.Root().StoreFile().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM registry_value", nullptr, nullptr, nullptr), SQLITE_OK);
  const Outcome outcome = Run({{kPasswordPrompt, TypeAndEnter("Secret1")},
                               {kMainWindow, {{"key", "shift+Tab"}, {"key", "space"}}}});
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(outcome.windowsAnswered, (std::vector<std::string>{kPasswordPrompt, kMainWindow}));
  EXPECT_TRUE(outcome.mainWindowShown);
  EXPECT_EQ(outcome.exitCode, 0);
}

TEST_F(StartupProcessTest, WithoutRightsOnTheStoreOnlyTheRightsMessageShowsAndNothingIsTouched) {
  StoreAdministrator("Secret1");
  const fs::path storeFile = root_.Root().StoreFile();
  const std::string before = ReadBytes(storeFile);
  const auto entriesBefore = std::distance(fs::directory_iterator(root_.Dir()), fs::directory_iterator());
  const auto readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;

  std::vector<std::string> launcher;
  fs::path program = VARNEL_PROGRAM;
  TempRoot place;
  if (::geteuid() == 0) {
    // Root may write anything: the program runs as an unprivileged user instead, from a copy
    // it may read, while the store and its folder stay root's.
    program = place.Dir() / "TarvexWebConfig";
    fs::copy_file(VARNEL_PROGRAM, program);
    fs::permissions(place.Dir(), readable);
    fs::permissions(root_.Dir(), readable | fs::perms::owner_write);
    launcher = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  } else {
    fs::permissions(storeFile, fs::perms::owner_read);
    fs::permissions(root_.Dir(), readable);
  }

  const Outcome outcome = Run({{kStartupBox, {kPressEnter}}}, launcher, program);
  fs::permissions(root_.Dir(), fs::perms::owner_all);
  EXPECT_EQ(outcome.windowsAnswered, std::vector<std::string>{kStartupBox});
  EXPECT_FALSE(outcome.mainWindowShown);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(ReadBytes(storeFile), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_.Dir()), fs::directory_iterator()), entriesBefore);
}

}  // namespace
