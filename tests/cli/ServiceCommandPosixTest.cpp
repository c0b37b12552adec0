// varnelctl's service commands against a scripted service manager: they succeed only when the
// service is in the state asked for, checked after NET ran.
#include <gmock/gmock.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "CliFixture.h"
#include "cli/commands/ServiceCommands.h"
#include "model/ServiceControl.h"

namespace {

using ::testing::HasSubstr;

// The service manager as `systemctl show` answers for the service: its state in a file that the
// scripted NET run changes as the real one would.
class ServiceCommandTest : public CliFixture {
 protected:
  // The Administrator is saved straight into the store, with the same password that Admin() is
  // then given. The server executable is an empty file: install and uninstall are only recorded
  // here, so nothing runs it.
  void SetUp() override {
    temp_.MakeWindowsDir(ServerDir);
    TUserListClass users;
    users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
    users.SaveToRegistry(*Store());
    adminPassword_ = "adm";
    temp_.Root().WriteFile(ServerExecutable, "");
    const std::filesystem::path bin = temp_.Dir() / "bin";
    std::filesystem::create_directories(bin);
    state_ = temp_.Dir() / "service-state";
    // The script reads the state file anew on each call, so a state written while NET runs is what
    // the next query reports. Any word other than running or stopped, such as the "missing" used
    // below, gets the not-found answer.
    std::ofstream(bin / "systemctl") << "#!/bin/sh\n"
                                        "case \"$(cat '"
                                     << state_.string()
                                     << "')\" in\n"
                                        "  running) printf 'LoadState=loaded\\nActiveState=active\\n' ;;\n"
                                        "  stopped) printf 'LoadState=loaded\\nActiveState=inactive\\n' ;;\n"
                                        "  *) printf 'LoadState=not-found\\nActiveState=inactive\\n' ;;\n"
                                        "esac\n";
    // A PATH lookup passes over a file without execute permission, and the machine's own systemctl
    // could then answer instead.
    std::filesystem::permissions(bin / "systemctl", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    // An unset PATH is kept as empty text, because a std::string cannot be built from null. The
    // script's directory then goes in front of the old value: the fake is found first, while the
    // cat it calls is still found behind it.
    savedPath_ = path ? path : "";
    ::setenv("PATH", (bin.string() + ":" + savedPath_).c_str(), 1);
    // The wait is a variable that outlives the fixture, like PATH, so both old values are kept for
    // TearDown and later tests in the process are not affected.
    savedWait_ = ServiceSetupWait;
    ServiceSetupWait = std::chrono::milliseconds(300);
  }
  void TearDown() override {
    ::setenv("PATH", savedPath_.c_str(), 1);
    ServiceSetupWait = savedWait_;
  }
  // The temporary stream truncates the file and closes it at the end of the statement, so the
  // whole word is on disk before the next systemctl call reads it.
  void SetState(const char* state) { std::ofstream(state_) << state; }

  std::filesystem::path state_;
  std::string savedPath_;
  std::chrono::milliseconds savedWait_{};
};

// One row of the table: the state before the command, what the scripted NET prints and leaves
// behind, and what the user then sees.
struct ServiceCase {
  // Becomes the end of the test's name, so it must be unique within the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::string action;
  const char* before;
  const char* afterNet;   // the state NET leaves; nothing: NET must not run
  std::string netOutput;  // what NET prints (UTF-8)
  int code;
  std::string out;  // standard output, whole
  std::string err;  // a part of standard error; empty for none
};

class ServiceStates : public ServiceCommandTest, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(ServiceStates, SucceedOnlyInTheStateAskedFor) {
  const ServiceCase& c = GetParam();
  SetState(c.before);
  // NET prints in the console's code page, so the UTF-8 text goes to 1251 and from there to 866.
  // The command has to convert it back for the comparison of standard output to hold.
  processes_.output = AnsiToOem(Ansi(c.netOutput));
  // Called while the scripted NET is running: the state changes after the command's first query
  // and before its check afterwards.
  processes_.duringRun = [&] {
    if (c.afterNet == nullptr) ADD_FAILURE() << "NET ran";
    SetState(c.afterNet);
  };
  const CliResult result = Admin({"service", c.action});
  EXPECT_EQ(result.code, c.code) << result.err;
  EXPECT_EQ(result.out, c.out);
  // Empty text is a part of every string, so HasSubstr alone would let unexpected error output
  // pass in the rows that want none.
  if (c.err.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_THAT(result.err, HasSubstr(c.err));
  }
}

const std::string kStarted = "Служба \"VarnelService\" запускается.\r\nСлужба успешно запущена.\r\n";
const std::string kStartedShown =
    "Результат команды запуска службы:\nСлужба \"VarnelService\" запускается.\nСлужба успешно запущена.\n";

// NET's own words do not decide the exit code. In StartWhoseNetSaidSoButDidNot it prints the
// success text but the state stays stopped, so the text is shown and the code is still 1. Install
// and uninstall rows have no NET run to change the state, so the state before is also the one
// checked afterwards: "stopped" counts as installed, "missing" as removed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceStates,
    ::testing::Values(
        ServiceCase{"StartOfAStoppedService", "start", "stopped", "running", kStarted, 0, kStartedShown, ""},
        ServiceCase{"StartOfARunningService", "start", "running", nullptr, "", 0, "Служба VarnelService уже запущена\n",
                    ""},
        ServiceCase{
            "StartThatDidNotStart", "start", "stopped", "stopped", "Ошибка\r\n", 1, "",
            "Команда \"NET START VarnelService\" не выполнена. Возможно недостаточно прав, служба не существует "
            "или уже запущена/остановлена!\nСлужба VarnelService не запущена: служба остановлена.\n"},
        ServiceCase{"StartWhoseNetSaidSoButDidNot", "start", "stopped", "stopped", kStarted, 1, kStartedShown,
                    "Служба VarnelService не запущена: служба остановлена"},
        ServiceCase{"StartOfAMissingService", "start", "missing", "missing", "Ошибка\r\n", 1, "",
                    "Служба VarnelService не запущена: служба не установлена"},
        ServiceCase{"StopOfARunningService", "stop", "running", "stopped",
                    "Служба останавливается.\r\nСлужба успешно остановлена.\r\n", 0,
                    "Результат команды запуска службы:\nСлужба останавливается.\nСлужба успешно остановлена.\n", ""},
        ServiceCase{"StopOfAStoppedService", "stop", "stopped", nullptr, "", 0,
                    "Служба VarnelService уже остановлена\n", ""},
        ServiceCase{"StopOfAMissingService", "stop", "missing", "missing", "Ошибка\r\n", 1, "",
                    "Служба VarnelService не остановлена: служба не установлена"},
        ServiceCase{"InstallRegistersTheService", "install", "stopped", nullptr, "", 0,
                    "Команда \"C:\\VIRE\\Tarvex\\TarvexWebService.exe /INSTALL\" отправлена\n", ""},
        ServiceCase{"InstallThatRegisteredNothing", "install", "missing", nullptr, "", 1,
                    "Команда \"C:\\VIRE\\Tarvex\\TarvexWebService.exe /INSTALL\" отправлена\n",
                    "Служба VarnelService не установлена: служба не установлена"},
        ServiceCase{"UninstallRemovesTheService", "uninstall", "missing", nullptr, "", 0,
                    "Команда \"C:\\VIRE\\Tarvex\\TarvexWebService.exe /UNINSTALL\" отправлена\n", ""},
        ServiceCase{"UninstallThatRemovedNothing", "uninstall", "running", nullptr, "", 1,
                    "Команда \"C:\\VIRE\\Tarvex\\TarvexWebService.exe /UNINSTALL\" отправлена\n",
                    "Служба VarnelService не удалена: служба запущена"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ServiceCommandTest, CommandsRunWhatTheLinksRun) {
  SetState("stopped");
  EXPECT_EQ(Admin({"service", "install"}).code, ExitDone);
  EXPECT_EQ(processes_.detached, std::vector<std::string>{"C:\\VIRE\\Tarvex\\TarvexWebService.exe /INSTALL"});
  processes_.output = "one line\r\n";
  // Set only after the install above, so that the service is still stopped when start looks at it
  // and NET really runs.
  processes_.duringRun = [&] { SetState("running"); };
  // NET's output is short, but the service did start.
  EXPECT_EQ(Admin({"service", "start"}).code, ExitDone);
  // The batch file is gone once the command returns, so its text can only be checked from the copy
  // taken during the run.
  EXPECT_EQ(processes_.batchAtRun, "NET START VarnelService\r\n");
  EXPECT_FALSE(temp_.Root().FileExists(ServiceBatchFile));
}

}  // namespace
