// The runner of this system against real processes: shell scripts written into a temporary
// machine root and a temporary tool folder.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/ProcessRunner.h"
#include "platform/posix/PosixServiceConsole.h"
#include "support/ChildProcess.h"
#include "support/TempRoot.h"

namespace fs = std::filesystem;

namespace {

void WriteScript(const fs::path& place, const std::string& body) {
  fs::create_directories(place.parent_path());
  std::ofstream(place, std::ios::binary) << "#!/bin/sh\n" << body;
  ::chmod(place.c_str(), 0755);
}

std::string ReadHost(const fs::path& place) {
  std::ifstream in(place, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits for a file that another process writes; the bound only keeps a broken run from hanging.
bool AppearsSoon(const fs::path& place) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(place)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Whether this process has no child left, neither running nor waiting to be reaped; it looks
// without reaping any.
bool HasNoChildren() {
  siginfo_t info{};
  errno = 0;
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
}

// Waits until this process has no child left; the bound only keeps a broken run from hanging.
bool NoChildrenSoon() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!HasNoChildren()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// This process's standard output and error go into a pipe while it lives; EndsAtOnce tells
// whether the pipe ends as soon as this process lets go of its own ends, that is whether no
// process it started holds them.
class CapturedStreams {
 public:
  CapturedStreams() {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("no pipe");
    read_ = ends[0];
    saved_[0] = ::dup(STDOUT_FILENO);
    saved_[1] = ::dup(STDERR_FILENO);
    std::fflush(nullptr);
    ::dup2(ends[1], STDOUT_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
  }
  ~CapturedStreams() {
    Restore();
    ::close(read_);
  }
  void Restore() {
    if (saved_[0] < 0) return;
    std::fflush(nullptr);
    ::dup2(saved_[0], STDOUT_FILENO);
    ::dup2(saved_[1], STDERR_FILENO);
    ::close(saved_[0]);
    ::close(saved_[1]);
    saved_[0] = saved_[1] = -1;
  }
  bool EndsAtOnce() {
    Restore();
    pollfd ready{read_, POLLIN, 0};
    char byte = 0;
    return ::poll(&ready, 1, 2000) == 1 && ::read(read_, &byte, 1) == 0;
  }

 private:
  int read_ = -1;
  int saved_[2] = {-1, -1};
};

class PathOverride {
 public:
  explicit PathOverride(const fs::path& firstDir) {
    const char* old = std::getenv("PATH");
    old_ = old != nullptr ? old : "";
    ::setenv("PATH", (firstDir.string() + ":" + old_).c_str(), 1);
  }
  ~PathOverride() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

constexpr const char* kBatch = "C:\\VIRE\\Tarvex\\NetStart.bat";
constexpr const char* kRunLine = "C:\\VIRE\\Tarvex\\NetStart.bat > \"C:\\VIRE\\Tarvex\\NetStartResult.txt\"";

class PosixProcessRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.MakeWindowsDir("C:\\VIRE\\Tarvex");
    tools_ = temp_.Dir() / "tools";
    fs::create_directories(tools_);
    runner_ = MakeSystemProcessRunner(temp_.Root(), tools_);
  }
  fs::path Host(std::string_view windowsPath) const { return temp_.Root().HostPath(windowsPath); }

  TempRoot temp_;
  fs::path tools_;
  std::unique_ptr<ProcessRunner> runner_;
};

TEST_F(PosixProcessRunnerTest, BatchRunsEveryLineInOrderIntoTheNamedFileAndWaitsForTheLast) {
  // CR LF and LF line ends, an empty line and a last line without a line end; the last line
  // sleeps first, so its output is only there if the run waited for it.
  runner_->RunAndWait(kRunLine, "echo one\r\nprintf 'two\\n' >&1\r\n\r\necho \"$0\"\nsleep 0.3; echo last");
  EXPECT_EQ(ReadHost(Host("C:\\VIRE\\Tarvex\\NetStartResult.txt")), "one\ntwo\n/bin/sh\nlast\n");
  EXPECT_TRUE(HasNoChildren());
}

TEST_F(PosixProcessRunnerTest, BatchFindsTheProgramsOwnCommandsFirstOnItsPath) {
  WriteScript(tools_ / "NET", "echo \"own NET $*\"\n");
  const fs::path other = temp_.Dir() / "other";
  WriteScript(other / "NET", "echo \"foreign NET\"\n");
  PathOverride path(other);
  runner_->RunAndWait(kRunLine, "NET STOP VarnelService\r\n");
  EXPECT_EQ(ReadHost(Host("C:\\VIRE\\Tarvex\\NetStartResult.txt")), "own NET STOP VarnelService\n");
}

TEST_F(PosixProcessRunnerTest, BatchOutputIsOverwrittenAndStandardInputIsEmpty) {
  temp_.Root().WriteFile("C:\\VIRE\\Tarvex\\NetStartResult.txt", "old text that must go\n");
  runner_->RunAndWait(kRunLine, "cat; echo done\r\n");
  EXPECT_EQ(ReadHost(Host("C:\\VIRE\\Tarvex\\NetStartResult.txt")), "done\n");
}

TEST_F(PosixProcessRunnerTest, BatchWhoseOutputCannotBeCreatedRunsNothing) {
  runner_->RunAndWait("C:\\VIRE\\Tarvex\\NetStart.bat > \"C:\\VIRE\\Missing\\NetStartResult.txt\"",
                      "touch \"" + (temp_.Dir() / "ran").string() + "\"\r\n");
  EXPECT_FALSE(fs::exists(temp_.Dir() / "ran"));
  EXPECT_FALSE(fs::exists(Host("C:\\VIRE\\Missing\\NetStartResult.txt")));
}

// The batch that runs is the text handed over, whatever the batch file holds by then (someone
// who may write the folder could have swapped it), and the output never goes through a symbolic
// link put in the result file's place.
TEST_F(PosixProcessRunnerTest, BatchRunsTheTextHandedOverAndItsOutputFollowsNoSymbolicLink) {
  const fs::path swapped = temp_.Dir() / "swapped";
  temp_.Root().WriteFile(kBatch, "touch \"" + swapped.string() + "\"\r\n");
  runner_->RunAndWait(kRunLine, "echo written\r\n");
  EXPECT_EQ(ReadHost(Host("C:\\VIRE\\Tarvex\\NetStartResult.txt")), "written\n");
  EXPECT_FALSE(fs::exists(swapped));

  const fs::path victim = temp_.Dir() / "victim";
  std::ofstream(victim, std::ios::binary) << "keep";
  for (const fs::path& target : {victim, temp_.Dir() / "created"}) {
    SCOPED_TRACE(target.string());
    fs::remove(Host("C:\\VIRE\\Tarvex\\NetStartResult.txt"));
    fs::create_symlink(target, Host("C:\\VIRE\\Tarvex\\NetStartResult.txt"));
    runner_->RunAndWait(kRunLine, "echo written; touch \"" + swapped.string() + "\"\r\n");
    EXPECT_FALSE(fs::exists(swapped));
  }
  EXPECT_EQ(ReadHost(victim), "keep");
  EXPECT_FALSE(fs::exists(temp_.Dir() / "created"));
}

TEST_F(PosixProcessRunnerTest, DetachedStartPassesTheArgumentsDoesNotWaitAndReapsTheProgramWhenItEnds) {
  // The program records its arguments, writes to its standard output and error, then holds
  // until the test releases it: the start must come back while it is still running, the
  // program must hold none of this process's streams, and once it ends nothing of it is left.
  // Orphans come to this process, which reaps none of them, as on a system whose first process
  // reaps nothing: what the runner starts must be reaped by the runner itself.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const struct Restore {
    ~Restore() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } restore;
  const fs::path released = temp_.Dir() / "released";
  const fs::path marker = temp_.Dir() / "arguments";
  WriteScript(Host("C:\\VIRE\\Tarvex\\TarvexWebService.exe"),
              "printf '%s|' \"$@\" > \"" + marker.string() + ".part\"\n" +  //
                  "mv \"" + marker.string() + ".part\" \"" + marker.string() + "\"\n" +
                  "echo output; echo errors >&2\n" +  //
                  "while [ ! -e \"" + released.string() + "\" ]; do sleep 0.05; done\n" + "touch \"" + marker.string() +
                  ".end\"\n");
  {
    CapturedStreams streams;
    runner_->StartDetached("C:\\VIRE\\Tarvex\\TarvexWebService.exe /INSTALL  second");
    ASSERT_TRUE(AppearsSoon(marker));
    EXPECT_TRUE(streams.EndsAtOnce()) << "the started program holds this process's output";
  }
  EXPECT_EQ(ReadHost(marker), "/INSTALL|second|");
  EXPECT_FALSE(fs::exists(marker.string() + ".end"));
  std::ofstream(released).put('x');
  EXPECT_TRUE(AppearsSoon(marker.string() + ".end"));
  EXPECT_TRUE(NoChildrenSoon()) << "the ended program is left as a zombie";
}

TEST_F(PosixProcessRunnerTest, DetachedStartOfAMissingProgramIsNoError) {
  runner_->StartDetached("C:\\VIRE\\Tarvex\\TarvexWebService.exe /UNINSTALL");
  EXPECT_TRUE(HasNoChildren());
}

TEST_F(PosixProcessRunnerTest, OpenWithProgramHandsTheHostPlaceToXdgOpen) {
  const fs::path marker = temp_.Dir() / "opened";
  const fs::path opener = temp_.Dir() / "opener";
  WriteScript(opener / "xdg-open", "printf '%s|' \"$@\" > \"" + marker.string() +
                                       ".part\"\n"
                                       "mv \"" +
                                       marker.string() + ".part\" \"" + marker.string() + "\"\n");
  PathOverride path(opener);
  runner_->OpenWithProgram("C:\\WINDOWS\\system32\\services.msc");
  ASSERT_TRUE(AppearsSoon(marker));
  EXPECT_EQ(ReadHost(marker), (temp_.Dir() / "drive_c/WINDOWS/system32/services.msc").string() + "|");
  EXPECT_TRUE(NoChildrenSoon());
}

// What opens in place of the service console: Cockpit's page of the unit first, then a terminal
// with its status, else nothing.
TEST(ServiceConsoleCommand, PrefersCockpitThenATerminalThenNothing) {
  struct Case {
    const char* what;
    ServiceConsoleTools tools;
    std::vector<std::string> command;
  };
  const std::string script = ServiceConsoleCommand("x", {"", "t"}).at(4);
  const Case cases[] = {
      {"Cockpit and a terminal",
       {"/usr/bin/xdg-open", "/usr/bin/x-terminal-emulator"},
       {"/usr/bin/xdg-open", "https://localhost:9090/system/services#/VarnelService.service"}},
      {"a terminal only",
       {"", "/usr/bin/x-terminal-emulator"},
       {"/usr/bin/x-terminal-emulator", "-e", "/bin/sh", "-c", script, "sh", "VarnelService.service"}},
      {"nothing", {"", ""}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ServiceConsoleCommand("VarnelService", c.tools), c.command) << c.what;
  // A name of another kind of unit is kept; one with odd characters cannot leave its place.
  EXPECT_EQ(ServiceConsoleCommand("a b;.socket", {"o", ""}).at(1),
            "https://localhost:9090/system/services#/a%20b%3B.socket");
  EXPECT_EQ(ServiceConsoleCommand("$(reboot)", {"", "t"}).back(), "$(reboot).service");
}

TEST_F(PosixProcessRunnerTest, SystemRunnerPutsTheNetBesideTheProgramFirstOnlyWhenThereIsOne) {
  // A copy of a program that runs one batch with the system's runner, in a folder of its own.
  const fs::path program = temp_.Dir() / "program" / "runner";
  fs::create_directories(program.parent_path());
  fs::copy_file(SYSTEM_RUNNER_CHILD, program);
  const fs::path other = temp_.Dir() / "other";
  WriteScript(other / "NET", "echo \"foreign NET\"\n");
  const auto run = [&] {
    return RunProcess(
               program.string(), {kRunLine, "NET START VarnelService"},
               {.environment = {"VARNEL_ROOT=" + temp_.Dir().string(), "PATH=" + other.string() + ":/usr/bin:/bin"}})
        .exitCode;
  };

  ASSERT_EQ(run(), 0);
  EXPECT_EQ(ReadHost(Host("C:\\VIRE\\Tarvex\\NetStartResult.txt")), "foreign NET\n");

  WriteScript(program.parent_path() / "NET", "echo \"own NET $*\"\n");
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(ReadHost(Host("C:\\VIRE\\Tarvex\\NetStartResult.txt")), "own NET START VarnelService\n");
}

TEST_F(PosixProcessRunnerTest, SystemRunnerFindsTheNetOfTheInstalledLayoutAndPrefersTheOneBesideIt) {
  // The program as installed under a prefix: itself in bin/, its own commands in their folder.
  const fs::path prefix = temp_.Dir() / "usr";
  const fs::path program = prefix / "bin" / "runner";
  fs::create_directories(program.parent_path());
  fs::copy_file(SYSTEM_RUNNER_CHILD, program);
  const fs::path toolDir = (program.parent_path() / TOOL_DIR_FROM_PROGRAM).lexically_normal();
  ASSERT_TRUE(toolDir.string().starts_with(prefix.string() + "/")) << toolDir;
  WriteScript(toolDir / "NET", "echo \"installed NET $*\"\n");
  const fs::path other = temp_.Dir() / "other";
  WriteScript(other / "NET", "echo \"foreign NET\"\n");
  const auto run = [&] {
    return RunProcess(
               program.string(), {kRunLine, "NET STOP VarnelService"},
               {.environment = {"VARNEL_ROOT=" + temp_.Dir().string(), "PATH=" + other.string() + ":/usr/bin:/bin"}})
        .exitCode;
  };

  ASSERT_EQ(run(), 0);
  EXPECT_EQ(ReadHost(Host("C:\\VIRE\\Tarvex\\NetStartResult.txt")), "installed NET STOP VarnelService\n");

  WriteScript(program.parent_path() / "NET", "echo \"own NET $*\"\n");
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(ReadHost(Host("C:\\VIRE\\Tarvex\\NetStartResult.txt")), "own NET STOP VarnelService\n");
}

}  // namespace
