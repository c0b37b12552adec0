// The start-up checks of the built program, run as a real process on its own X server (Xvfb)
// against a temporary machine root. Its windows are watched and answered from outside with
// xdotool, as a person at the screen would: the test sees only what is shown and the exit code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/Cp1251.h"
#include "model/UserList.h"
#include "platform/PlatformServices.h"
#include "support/ChildProcess.h"
#include "support/TempRoot.h"
#include "support/WithoutRights.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kMainWindow = "Tarvex Varnel: программа конфигурации";
const std::string kErrorDisplay = "Varnel: программа конфигурации";
const std::string kStartupBox = "Ошибка";
const std::string kPasswordPrompt = "Varnel: ввод пароля";

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One X server for the test, on a display number it picks itself. A server that started while
// another on the same number was going away may take no connections: then another one starts.
// The server never resets when its last client leaves (-noreset): a reset between one session
// and the next would refuse the next program's connection for a moment.
class XServer {
 public:
  XServer() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      server_ = std::make_unique<ChildProcess>(
          "Xvfb",
          std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
      const auto number = server_->ReadLine(20s);
      display_ = ":" + number.value_or("");
      if (number && Answers()) return;
      server_.reset();
    }
    throw std::runtime_error("no X server that takes connections");
  }
  const std::string& Display() const { return display_; }

 private:
  bool Answers() const {
    return RunProcess("xdotool", {"getdisplaygeometry"}, {.environment = {"DISPLAY=" + display_}}).exitCode == 0;
  }

  std::unique_ptr<ChildProcess> server_;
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

  std::string Xdotool(const std::vector<std::string>& args) {
    return RunProcess("xdotool", args, {.environment = {"DISPLAY=" + server_->Display()}}).out;
  }

  bool Shows(const std::string& title) {
    std::istringstream ids(Xdotool({"search", "--onlyvisible", "--name", "."}));
    for (std::string id; ids >> id;) {
      std::string shown = Xdotool({"getwindowname", id});
      while (!shown.empty() && shown.back() == '\n') shown.pop_back();
      if (shown == title) return true;
    }
    return false;
  }

  // Waits until a window with the title shows, as long as the program runs and the deadline is
  // not passed; its id, or nothing.
  std::optional<std::string> WaitForWindow(ChildProcess& program, const std::string& title,
                                           std::chrono::steady_clock::time_point deadline) {
    // xdotool takes the name as a regular expression: the title matches whole, its signs as such.
    std::string pattern = "^";
    for (const char c : title) {
      if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
      pattern += c;
    }
    pattern += '$';
    // A search walks the window tree; a window destroyed while it walks (the prompt going as the
    // next box comes) ends it with an X error, so a search that ended without an answer is started
    // again.
    const auto startSearch = [&] {
      return std::make_unique<ChildProcess>(
          "xdotool", std::vector<std::string>{"search", "--sync", "--onlyvisible", "--name", pattern},
          ChildOptions{.environment = {"DISPLAY=" + server_->Display()}});
    };
    auto search = startSearch();
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto id = search->ReadLine(200ms)) return id;
      if (program.Wait(0ms)) return std::nullopt;
      if (search->Wait(0ms)) {
        // Ended: what it printed last, if anything, then a new search.
        if (auto id = search->ReadLine(0ms)) return id;
        search = startSearch();
      }
    }
    return std::nullopt;
  }

  // Runs the program against the machine root and answers its windows in order; each window is
  // focused before its keys go to it.
  // With `bare`, the program gets no environment but the display and what pkexec keeps.
  Outcome Run(const std::vector<Answer>& answers, const std::vector<std::string>& launcher = {},
              const fs::path& program = VARNEL_PROGRAM, bool bare = false) {
    std::vector<std::string> argv = launcher;
    argv.push_back(program.string());
    std::vector<std::string> environment{"DISPLAY=" + server_->Display(), "VARNEL_ROOT=" + root_.Dir().string(),
                                         "ASAN_OPTIONS=detect_leaks=0"};
    if (bare) {
      environment.insert(environment.end(), {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root", "USER=root",
                                             "LOGNAME=root", "SHELL=/bin/sh", "TERM=xterm", "LANG=C.UTF-8"});
    } else {
      environment.push_back("QT_QPA_PLATFORM=xcb");
    }
    ChildProcess session(argv[0], {argv.begin() + 1, argv.end()},
                         {.environment = environment, .onlyGivenEnvironment = bare});
    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    for (const Answer& answer : answers) {
      const auto id = WaitForWindow(session, answer.title, deadline);
      if (!id) break;
      if (answer.title == kMainWindow) outcome.mainWindowShown = true;
      Xdotool({"windowfocus", "--sync", *id});
      for (const auto& command : answer.commands) Xdotool(command);
      outcome.windowsAnswered.push_back(answer.title);
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (const auto exitCode = session.Wait(std::max(left, 0ms))) {
      outcome.exitCode = *exitCode;
    } else {
      outcome.mainWindowShown = outcome.mainWindowShown || Shows(kMainWindow);
      ADD_FAILURE() << "the program did not end; answered " << outcome.windowsAnswered.size() << " windows";
      session.Kill();
    }
    return outcome;
  }

  void StoreAdministrator(const std::string& password) {
    auto store = OpenSystemStore(root_.Root());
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
    ::testing::Values(FailedStart{"WrongPassword",
                                  "Secret1",
                                  {{kPasswordPrompt, TypeAndEnter("secret1")}, {kStartupBox, {kPressEnter}}}},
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
  const Outcome outcome =
      Run({{kPasswordPrompt, TypeAndEnter("Secret1")}, {kMainWindow, {{"key", "shift+Tab"}, {"key", "space"}}}});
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
  Outcome outcome;
  {
    const WithoutRights withoutRights(VARNEL_PROGRAM, root_.Root());
    outcome = Run({{kStartupBox, {kPressEnter}}}, withoutRights.Launcher(), withoutRights.Program());
  }
  EXPECT_EQ(outcome.windowsAnswered, std::vector<std::string>{kStartupBox});
  EXPECT_FALSE(outcome.mainWindowShown);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(ReadBytes(storeFile), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_.Dir()), fs::directory_iterator()), entriesBefore);
}

// The processes that run on this test's display: what the program started and left behind.
// They are ended, so that a failing run leaves nothing behind either.
std::vector<std::string> EndProcessesOnDisplay(const std::string& display) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos || std::stoi(pid) == ::getpid()) continue;
    const std::string environment = ReadBytes(entry.path() / "environ");
    std::string name = ReadBytes(entry.path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    if (environment.find(std::string("DISPLAY=") + display + '\0') != std::string::npos && name != "xdotool") {
      found.push_back(name);
      ::kill(std::stoi(pid), SIGTERM);
    }
  }
  return found;
}

// Started as pkexec starts it, in a bare environment with a display and nothing else of a
// desktop session: the program prints nothing on a normal start and leaves nothing running (no
// session bus of its own) once it has ended.
TEST_F(StartupProcessTest, StartedAsPkexecStartsItItPrintsNothingAndLeavesNothingRunning) {
  StoreAdministrator("Secret1");
  const fs::path errors = root_.Dir() / "stderr.txt";
  const Outcome outcome = Run({{kPasswordPrompt, {{"key", "Escape"}}}},
                              {"sh", "-c", "exec \"$1\" 2>\"$0\"", errors.string()}, VARNEL_PROGRAM, true);
  EXPECT_EQ(outcome.windowsAnswered, std::vector<std::string>{kPasswordPrompt});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(ReadBytes(errors), "");
  EXPECT_EQ(EndProcessesOnDisplay(server_->Display()), std::vector<std::string>{});
}

// Without a display the program answers --help and --version, and says why it cannot show its
// window; a display that does not answer is said so too, without an abort.
TEST(ProgramWithoutDisplay, AnswersHelpAndVersionAndSaysWhyNoWindowOpens) {
  struct Case {
    std::vector<std::string> arguments;
    std::string display;
    int exitCode;
    std::string out;  // a part of standard output
    std::string err;  // a part of standard error
  };
  for (const Case& c :
       {Case{{"--version"}, "", 0, "TarvexWebConfig " VARNEL_VERSION "\n", ""},
        Case{{"--help"}, "", 0, "Использование: TarvexWebConfig [--help | --version]", ""},
        Case{{}, "", 1, "", "TarvexWebConfig: Нет графического дисплея (не заданы DISPLAY и WAYLAND_DISPLAY)"},
        Case{{}, ":97531", 1, "", "TarvexWebConfig: не удалось открыть окно на графическом дисплее \":97531\"."}}) {
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"};
    if (!c.display.empty()) environment.push_back("DISPLAY=" + c.display);
    const ProcessResult result =
        RunProcess(VARNEL_PROGRAM, c.arguments, {.environment = environment, .onlyGivenEnvironment = true});
    SCOPED_TRACE(c.arguments.empty() ? "DISPLAY=" + c.display : c.arguments[0]);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  }
}

}  // namespace
