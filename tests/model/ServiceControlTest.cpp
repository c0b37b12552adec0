// The service-control steps in a temporary machine root: against a scripted runner that plays
// NET's output, and end to end through the real batch runner with a scripted NET first on the
// batch's PATH.
#include "model/ServiceControl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/HostResolver.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessRunner.h"
#include "support/ErrorOf.h"
#include "support/NoHostResolver.h"
#include "support/ScriptedProcessRunner.h"
#include "support/TempRoot.h"

namespace fs = std::filesystem;

namespace {

// One message as it was shown, together with whether the batch and result files existed at that
// moment. This is how a test sees files that are gone again when ControlService returns.
struct Shown {
  std::string caption;
  std::string text;
  bool batchExisted;
  bool resultExisted;
};

class ServiceControlTest : public ::testing::Test {
 protected:
  void SetUp() override { temp_.MakeWindowsDir("C:\\VIRE\\Tarvex"); }

  // The setup and control operations stop with an error when this file is absent; its content does
  // not matter to the tests.
  void InstallServer() const { temp_.Root().WriteFile(ServerExecutable, "server"); }

  // Copies both views into strings, as the text may not outlive the call. The returned function
  // refers to the fixture and must not be kept longer than it.
  ShowInformation Recorder() {
    return [this](std::string_view caption, std::string_view text) {
      shown_.push_back({std::string(caption), std::string(text), temp_.Root().FileExists(ServiceBatchFile),
                        temp_.Root().FileExists(ServiceResultFile)});
    };
  }

  // Directories are skipped, because SetUp has already made the Windows folder.
  std::vector<fs::path> FilesUnderRoot() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(temp_.Dir())) {
      if (!entry.is_directory()) files.push_back(entry.path());
    }
    return files;
  }

  bool NoTemporaryFiles() const {
    return !temp_.Root().FileExists(ServiceBatchFile) && !temp_.Root().FileExists(ServiceResultFile);
  }

  static std::string Failure(std::string_view command) {
    return Ansi("Команда \"") + std::string(command) +
           Ansi("\" не выполнена. Возможно недостаточно прав, служба не существует или уже запущена/остановлена!");
  }

  // Declared first because runner_ and services_ take its root while they are being built, and
  // members are built in the order of declaration.
  TempRoot temp_;
  NoHostResolver resolver_;
  ScriptedProcessRunner runner_{temp_.Root()};
  PlatformServices services_{temp_.Root(), resolver_, runner_};
  std::vector<Shown> shown_;
};

TEST_F(ServiceControlTest, WithoutTheServerExecutableEveryOperationStopsAtOnceButTheConsoleOpens) {
  // Named where the administrator finds it on this system.
  const std::string missing =
      Ansi("Не удалось найти файл:\r\n") + (temp_.Dir() / "drive_c/VIRE/Tarvex/TarvexWebService.exe").string();
  const std::vector<std::function<void()>> operations = {
      [&] { SendServiceSetupCommand(services_, true, Recorder()); },
      [&] { SendServiceSetupCommand(services_, false, Recorder()); },
      [&] { ControlService(services_, true, Recorder()); },
      [&] { ControlService(services_, false, Recorder()); },
  };
  for (std::size_t i = 0; i < operations.size(); ++i) {
    EXPECT_EQ(ErrorOf(operations[i]), missing) << "operation " << i;
  }
  // The refusal must come before a batch file is written or a program started.
  EXPECT_TRUE(FilesUnderRoot().empty());
  EXPECT_TRUE(runner_.detached.empty());
  EXPECT_TRUE(runner_.runs.empty());
  EXPECT_TRUE(shown_.empty());

  OpenServiceConsole(services_);
  EXPECT_EQ(runner_.opened, std::vector<std::string>{"C:\\WINDOWS\\system32\\services.msc"});
}

TEST_F(ServiceControlTest, SetupCommandIsStartedAndNamedInFullInTheMessage) {
  InstallServer();
  for (const bool install : {true, false}) {
    const std::string commandLine =
        std::string("C:\\VIRE\\Tarvex\\TarvexWebService.exe ") + (install ? "/INSTALL" : "/UNINSTALL");
    // Both recorders add to their lists, so the second pass would otherwise see the first one's
    // entries.
    runner_.detached.clear();
    shown_.clear();
    SendServiceSetupCommand(services_, install, Recorder());
    EXPECT_EQ(runner_.detached, std::vector<std::string>{commandLine});
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].caption, Ansi("Сообщение"));
    EXPECT_EQ(shown_[0].text, Ansi("Команда \"") + commandLine + Ansi("\" отправлена"));
  }
}

TEST_F(ServiceControlTest, StopWritesOneLineBatchAndRunsItWithTheRedirection) {
  InstallServer();
  // Two lines in code page 866, because a result of a single line counts as a failure and
  // ControlService would raise.
  runner_.output =
      AnsiToOem(Ansi("Служба \"VarnelService\" останавливается.\r\nСлужба \"VarnelService\" успешно остановлена.\r\n"));
  ControlService(services_, false, Recorder());
  EXPECT_EQ(runner_.runs,
            std::vector<std::string>{"C:\\VIRE\\Tarvex\\NetStart.bat > \"C:\\VIRE\\Tarvex\\NetStartResult.txt\""});
  // The runner keeps the batch text it saw while running, since the file is removed afterwards.
  EXPECT_EQ(runner_.batchAtRun, std::optional<std::string>("NET STOP VarnelService\r\n"));
}

struct ResultCase {
  const char* name;
  bool start;
  std::optional<std::string> output;  // UTF-8, sent in code page 866; nothing: no result file
  std::optional<std::string> shown;   // UTF-8 text of the result box; nothing: the failure text
};

// googletest finds this by its name and argument type and prints the case name instead of the raw
// bytes of the parameter.
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class ServiceResultTest : public ServiceControlTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ServiceResultTest, ResultIsShownWhileTheTemporaryFilesExistAndBothAreGoneAfter) {
  const ResultCase& c = GetParam();
  InstallServer();
  if (c.output) runner_.output = AnsiToOem(Ansi(*c.output));
  const std::string command = c.start ? "NET START VarnelService" : "NET STOP VarnelService";
  // A result that counts as success reaches the recorder; otherwise the error is raised and
  // nothing is shown.
  if (c.shown) {
    ControlService(services_, c.start, Recorder());
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].caption, Ansi("Информация"));
    EXPECT_EQ(shown_[0].text, Ansi("Результат команды запуска службы:\r\n" + *c.shown));
    EXPECT_TRUE(shown_[0].batchExisted);
    EXPECT_TRUE(shown_[0].resultExisted);
  } else {
    EXPECT_EQ(ErrorOf([&] { ControlService(services_, c.start, Recorder()); }), Failure(command));
    EXPECT_TRUE(shown_.empty());
  }
  EXPECT_EQ(runner_.batchAtRun, std::optional<std::string>(command + "\r\n"));
  // Holds on both paths, so the files must be removed after an error as well.
  EXPECT_TRUE(NoTemporaryFiles());
}

// The trimmed result needs at least two lines to count as success: one line with blank lines
// around it still gives the failure text. Bare LF and bare CR become CR LF, and an empty line in
// the middle is kept, so the LF LF after the first sentence of the last case turns into CR LF CR
// LF, while its final LF is trimmed away.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ServiceResultTest,
    ::testing::Values(
        ResultCase{"NoResultFile", true, std::nullopt, std::nullopt}, ResultCase{"EmptyFile", true, "", std::nullopt},
        ResultCase{"BlankLinesOnly", false, "\r\n  \r\n\t\r\n\r\n", std::nullopt},
        ResultCase{"OneLineAfterTrimming", true, "\r\n  Служба \"VarnelService\" запускается.\r\n\r\n", std::nullopt},
        ResultCase{"TwoLinesConverted", true,
                   "\r\nСлужба \"VarnelService\" запускается.\r\nСлужба \"VarnelService\" успешно запущена.\r\n\r\n",
                   "Служба \"VarnelService\" запускается.\r\nСлужба \"VarnelService\" успешно запущена."},
        ResultCase{"BareLineBreaksBecomeCrLf", false, "Служба останавливается.\n\nСлужба остановлена.\rГотово\n",
                   "Служба останавливается.\r\n\r\nСлужба остановлена.\r\nГотово"}),
    [](const ::testing::TestParamInfo<ResultCase>& param) { return std::string(param.param.name); });

TEST_F(ServiceControlTest, BatchThatCannotBeStartedIsReportedAfterTheFilesAreGone) {
  InstallServer();
  runner_.cannotStart = true;
  EXPECT_EQ(ErrorOf([&] { ControlService(services_, true, Recorder()); }), Ansi("Ошибка выполнения заданной команды!"));
  EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(ServiceControlTest, BatchFileThatCannotBeWrittenStopsBeforeAnythingRunsOrIsDeleted) {
  InstallServer();
  // A directory under the batch file's name makes writing that file impossible.
  fs::create_directories(temp_.Root().HostPath(ServiceBatchFile));
  // An older result file must survive, which shows that the clean-up does not run when the batch
  // was never written.
  temp_.Root().WriteFile(ServiceResultFile, "left by someone");
  const std::string error = ErrorOf([&] { ControlService(services_, true, Recorder()); });
  // Searching backwards from position 0 tests just the beginning of the message; the text after it
  // is left open.
  EXPECT_EQ(
      error.rfind("Cannot create file \"" + (temp_.Dir() / "drive_c/VIRE/Tarvex/NetStart.bat").string() + "\". ", 0),
      0u)
      << error;
  EXPECT_TRUE(runner_.runs.empty());
  EXPECT_TRUE(temp_.Root().FileExists(ServiceResultFile));
}

// End to end: the real batch runner, with a scripted NET first on the batch's PATH.
class ServiceControlWithNetTest : public ServiceControlTest {
 protected:
  void WriteNet(const std::string& body) {
    const fs::path net = tools_ / "NET";
    fs::create_directories(tools_);
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before it is made executable and run. A second call replaces the text.
    std::ofstream(net, std::ios::binary) << "#!/bin/sh\n" << body;
    ::chmod(net.c_str(), 0755);
  }

  // Base class members are built first, so temp_ exists here; realRunner_ must precede
  // realServices_, which refers to it.
  fs::path tools_ = temp_.Dir() / "tools";
  std::unique_ptr<ProcessRunner> realRunner_ = MakeSystemProcessRunner(temp_.Root(), tools_);
  PlatformServices realServices_{temp_.Root(), resolver_, *realRunner_};
};

TEST_F(ServiceControlWithNetTest, StartShowsWhatNetPrinted) {
  InstallServer();
  // "Служба запущена." in code page 866, preceded by the arguments NET was given.
  WriteNet(
      "printf '%s\\r\\n' \"$*\"\nprintf '\\221\\253\\343\\246\\241\\240 "
      "\\247\\240\\257\\343\\351\\245\\255\\240.\\r\\n'\n");
  // The script prints its arguments as the first line, so the message also proves what the batch
  // passed to NET, and with the second line the result is long enough to count as success.
  ControlService(realServices_, true, Recorder());
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, Ansi("Результат команды запуска службы:\r\nSTART VarnelService\r\nСлужба запущена."));
  EXPECT_TRUE(shown_[0].batchExisted && shown_[0].resultExisted);
  EXPECT_TRUE(NoTemporaryFiles());
}

// What NET prints on its standard error (code page 866) is its reason: it follows the failure
// text, or the result, on lines of its own.
TEST_F(ServiceControlWithNetTest, NetThatFailsGivesTheFailureTextThenItsReason) {
  InstallServer();
  // "Отказано в доступе." in code page 866.
  WriteNet(
      "printf 'System error 5.\\r\\n\\216\\342\\252\\240\\247\\240\\255\\256 \\242 "
      "\\244\\256\\341\\342\\343\\257\\245.\\r\\n' >&2\nexit 2\n");
  // Nothing reaches the standard output here, so there is no result to show and the failure text
  // comes first, with both error lines after it.
  EXPECT_EQ(ErrorOf([&] { ControlService(realServices_, false, Recorder()); }),
            Failure("NET STOP VarnelService") + Ansi("\r\nSystem error 5.\r\nОтказано в доступе."));
  EXPECT_TRUE(NoTemporaryFiles());

  WriteNet("printf 'one\\r\\ntwo\\r\\n'\necho 'warning' >&2\n");
  ControlService(realServices_, true, Recorder());
  // The failed stop showed nothing, so the message of this start is the single entry.
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, Ansi("Результат команды запуска службы:\r\none\r\ntwo\r\nwarning"));
}

}  // namespace
