// The program's own NET command, run as a real process against a scripted systemctl that is
// first on its PATH and records every call.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "support/ChildProcess.h"
#include "support/TempRoot.h"

namespace fs = std::filesystem;

namespace {

// A file that does not exist reads as an empty string, which is how a run that never reached
// systemctl shows up in the call log.
std::string ReadHost(const fs::path& place) {
  std::ifstream in(place, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Two steps, UTF-8 to the ANSI code page and from there to the OEM one, so expected texts should
// keep to characters both pages have.
std::string Oem(std::string_view utf8) { return AnsiToOem(Ansi(utf8)); }

struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
  std::string calls;  // one line per systemctl call, each argument in brackets
};

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  // Written to the state file as it stands; the script turns it into the exit code of is-active:
  // 0, 3 or 4 for the first three, and 1 with a message on standard error for anything else.
  const char* unit;  // before the call: "active", "inactive", "missing" (no such unit) or
                     // "no-systemd" (systemctl cannot tell: the machine runs without systemd),
                     // "garbled" (the same, told with a character neither code page holds and a
                     // byte that is not UTF-8)
  bool systemctlFails;
  int exitCode;
  std::string out;     // UTF-8; compared in code page 866
  std::string errHas;  // UTF-8; a line standard error must hold (code page 866)
  std::string calls;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class NetCommandTest : public ::testing::TestWithParam<Case> {
 protected:
  Outcome Run(const std::vector<std::string>& arguments, const char* unit, bool fails, const std::string& path = {}) {
    const fs::path bin = temp_.Dir() / "bin";
    fs::create_directories(bin);
    const fs::path state = temp_.Dir() / "state";
    fs::create_directories(state);
    std::ofstream(state / "unit") << unit;
    if (fails) std::ofstream(state / "fail").put('1');
    const fs::path script = bin / "systemctl";
    std::ofstream(script) << "#!/bin/sh\n"
                             "for a in \"$@\"; do printf '[%s]' \"$a\" >> '"
                          << (state / "calls").string()
                          << "'; done\n"
                             "echo >> '"
                          << (state / "calls").string()
                          << "'\n"
                             "case \"$1\" in\n"
                             "  is-active) case $(cat '"
                          << (state / "unit").string()
                          << "') in\n"
                             "      active) exit 0 ;; inactive) exit 3 ;; missing) exit 4 ;;\n"
                             "      garbled) printf 'Сбой \\360\\237\\230\\200 \\377 конец\\n' >&2; exit 1 ;;\n"
                             "      *) echo 'Система загружена не через systemd' >&2; exit 1 ;;\n"
                             "    esac ;;\n"
                             "  start|stop) echo \"systemctl chatter\"\n"
                             "    if [ -e '"
                          << (state / "fail").string()
                          << "' ]; then echo 'Job failed' >&2; exit 1; fi ;;\n"
                             "esac\n";
    ::chmod(script.c_str(), 0755);
    const ProcessResult result = RunProcess(
        NET_COMMAND, arguments, {.environment = {"PATH=" + (path.empty() ? bin.string() + ":/usr/bin:/bin" : path)}});
    return {result.exitCode, result.out, result.err, ReadHost(state / "calls")};
  }

  // GoogleTest makes a new fixture for each test, so every case constructs its own root and Run
  // starts from there.
  TempRoot temp_;
};

TEST_P(NetCommandTest, DrivesTheUnitAndReportsInCodePage866) {
  const Case& c = GetParam();
  const Outcome outcome = Run(c.arguments, c.unit, c.systemctlFails);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  // Standard output must match byte for byte, including the CRLF line ends, so stray systemctl
  // output there fails the case.
  EXPECT_EQ(outcome.out, Oem(c.out));
  // Only a part is looked for, since standard error may also carry text relayed from systemctl. An
  // empty `errHas` is found in any text and checks nothing.
  EXPECT_NE(outcome.err.find(Oem(c.errHas)), std::string::npos) << outcome.err;
  // Compares the order and number of the calls as well as their arguments; an extra query would
  // fail.
  EXPECT_EQ(outcome.calls, c.calls);
}

// The state query expected before any start or stop. The "--" ends the options, so a service name
// beginning with dashes is still taken as a name.
const std::string kIsActive = "[is-active][--quiet][--][VarnelService]\n";

INSTANTIATE_TEST_SUITE_P(
    Commands, NetCommandTest,
    ::testing::Values(
        Case{"Start",
             {"START", "VarnelService"},
             "inactive",
             false,
             0,
             "Служба \"VarnelService\" запускается.\r\nСлужба \"VarnelService\" успешно запущена.\r\n",
             "systemctl chatter",
             kIsActive + "[start][--][VarnelService]\n"},
        Case{"StartInSmallLetters",
             {"start", "VarnelService"},
             "inactive",
             false,
             0,
             "Служба \"VarnelService\" запускается.\r\nСлужба \"VarnelService\" успешно запущена.\r\n",
             "",
             kIsActive + "[start][--][VarnelService]\n"},
        Case{"StartWhileRunning",
             {"START", "VarnelService"},
             "active",
             false,
             2,
             "",
             "Запрошенная служба уже запущена.\r\n",
             kIsActive},
        Case{"StartFails",
             {"START", "VarnelService"},
             "inactive",
             true,
             2,
             "Служба \"VarnelService\" запускается.\r\n",
             "Не удалось запустить службу \"VarnelService\".\r\n",
             kIsActive + "[start][--][VarnelService]\n"},
        Case{"Stop",
             {"STOP", "VarnelService"},
             "active",
             false,
             0,
             "Служба \"VarnelService\" останавливается.\r\nСлужба \"VarnelService\" успешно остановлена.\r\n",
             "",
             kIsActive + "[stop][--][VarnelService]\n"},
        Case{"StopWhileStopped",
             {"STOP", "VarnelService"},
             "inactive",
             false,
             2,
             "",
             "Служба \"VarnelService\" не запущена.\r\n",
             kIsActive},
        Case{"StopFails",
             {"STOP", "VarnelService"},
             "active",
             true,
             2,
             "Служба \"VarnelService\" останавливается.\r\n",
             "Не удалось остановить службу \"VarnelService\".\r\n",
             kIsActive + "[stop][--][VarnelService]\n"},
        Case{"StopWithoutSystemd",
             {"STOP", "VarnelService"},
             "no-systemd",
             false,
             2,
             "",
             "Система загружена не через systemd\r\nНе удалось определить состояние службы \"VarnelService\".\r\n"
             "Не удалось остановить службу \"VarnelService\".\r\n",
             kIsActive},
        Case{"StopWithAGarbledReason",
             {"STOP", "VarnelService"},
             "garbled",
             false,
             2,
             "",
             "Сбой ? ? конец\r\nНе удалось определить состояние службы \"VarnelService\".\r\n",
             kIsActive},
        Case{"StartWithoutSystemd",
             {"START", "VarnelService"},
             "no-systemd",
             false,
             2,
             "",
             "Не удалось запустить службу \"VarnelService\".\r\n",
             kIsActive},
        Case{"StopOfAnUnknownUnit",
             {"STOP", "VarnelService"},
             "missing",
             false,
             2,
             "",
             "Указанная служба не установлена.\r\n",
             kIsActive},
        Case{"NameThatLooksLikeAnOption",
             {"START", "--user x"},
             "inactive",
             false,
             0,
             "Служба \"--user x\" запускается.\r\nСлужба \"--user x\" успешно запущена.\r\n",
             "",
             "[is-active][--quiet][--][--user x]\n[start][--][--user x]\n"},
        Case{"NoName", {"START"}, "inactive", false, 1, "", "NET START | STOP <служба>", ""},
        Case{"UnknownVerb", {"PAUSE", "VarnelService"}, "inactive", false, 1, "", "NET START | STOP <служба>", ""},
        Case{"TooManyArguments",
             {"STOP", "Varnel", "Service"},
             "active",
             false,
             1,
             "",
             "NET START | STOP <служба>",
             ""}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST_F(NetCommandTest, WithoutSystemctlItFailsWithItsReason) {
  // The search path names only a folder that Run does not create, so no systemctl can be found,
  // neither the scripted one nor the machine's.
  const Outcome outcome = Run({"START", "VarnelService"}, "inactive", false, (temp_.Dir() / "nothing").string());
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.out, "");
  // The text after the colon is left unchecked; the general failure line is looked for separately,
  // so both must be there.
  EXPECT_NE(outcome.err.find(Oem("Не удалось выполнить systemctl: ")), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find(Oem("Не удалось запустить службу \"VarnelService\".")), std::string::npos) << outcome.err;
}

}  // namespace
