// The service links' actions as the operator meets them: their boxes in order, the busy cursor
// while NET runs, and the real result box open while the temporary files still exist.
#include "app/ServiceActions.h"

#include "FormDriver.h"
#include "app/ClickLabel.h"
#include "app/QtTranslation.h"
#include "support/GuiDriver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "dialogs/ErrorDisplay.h"
#include "dialogs/MessageBox.h"
#include "model/ServiceControl.h"
#include "platform/HostResolver.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessRunner.h"
#include "support/NoHostResolver.h"
#include "support/ScriptedProcessRunner.h"
#include "support/TempRoot.h"
#include "support/posix/FailingSystemctl.h"

namespace fs = std::filesystem;

namespace {

using Handler = void (*)(QWidget*, const PlatformServices&);

// The box text is compared whole, so the CR LF between the two sentences is part of what the tests
// fix.
const QString kConfirm =
    QStringLiteral("Вы действительно хотите удалить службу?\r\nПеред удалением служба должна быть остановлена!");

// Most tests go through services_ with its scripted runner. Those that need the real batch runner
// build their own PlatformServices over the same temp_ root and resolver_, so the file checks look
// at one place in both cases.
class ServiceActionsTest : public ::testing::Test {
 protected:
  // The box history is shared by the whole process, so boxes of an earlier test would shift the
  // indexes here. The server's folder is made without the executable; a test that needs it calls
  // InstallServer.
  void SetUp() override {
    MessageBox::clearHistory();
    temp_.MakeWindowsDir("C:\\VIRE\\Tarvex");
  }
  void TearDown() override {
    // Qt keeps override cursors on a stack for the whole application. The loop pops every level,
    // so a test that fails while the cursor is busy does not spoil the next test's check for no
    // override cursor.
    MessageBox::clearHistory();
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  }
  // The existence of this file is what takes the actions past their missing-file message; the
  // first test leaves it out on purpose.
  void InstallServer() const { temp_.Root().WriteFile(ServerExecutable, "server"); }
  // The system's batch runner with a scripted NET, which prints its two words, first on the
  // batch's PATH.
  std::unique_ptr<ProcessRunner> RunnerWithScriptedNet() const {
    const fs::path tools = temp_.Dir() / "tools";
    fs::create_directories(tools);
    // The shell's printf repeats its format for each argument, so "NET START VarnelService" prints
    // "START" and "VarnelService" on two CR LF lines. The stream is a temporary: it is closed at
    // the end of the statement, so the script is complete before it is made executable and run.
    std::ofstream(tools / "NET", std::ios::binary) << "#!/bin/sh\nprintf '%s\\r\\n' \"$1\" \"$2\"\n";
    ::chmod((tools / "NET").c_str(), 0755);
    return MakeSystemProcessRunner(temp_.Root(), tools);
  }

  // Checks the recorded box at a zero-based position. The ASSERT leaves this helper alone and the
  // calling test goes on, so a caller that depends on the number of boxes has to assert the size
  // itself.
  static void ExpectBox(std::size_t index, QMessageBox::Icon icon, const QString& caption, const QString& text,
                        QMessageBox::StandardButtons buttons) {
    const auto& history = MessageBox::history();
    ASSERT_GT(history.size(), index);
    EXPECT_EQ(history[index].icon, icon) << index;
    EXPECT_EQ(history[index].caption, caption) << index;
    EXPECT_EQ(history[index].text, text) << index;
    EXPECT_EQ(history[index].buttons, buttons) << index;
  }

  // Directories are allowed, since SetUp makes some; the first entry of another kind ends the walk
  // with false.
  bool NoFilesUnderRoot() const {
    for (const auto& entry : fs::recursive_directory_iterator(temp_.Dir())) {
      if (!entry.is_directory()) return false;
    }
    return true;
  }

  TempRoot temp_;
  NoHostResolver resolver_;
  // Tests set output, duringRun or cannotStart before an action and read detached, runs, opened or
  // batchAtRun after it.
  ScriptedProcessRunner runner_{temp_.Root()};
  // Declared after temp_, resolver_ and runner_ because its initializer uses all three, and
  // members are initialized in the order of their declaration.
  PlatformServices services_{temp_.Root(), resolver_, runner_};
  QWidget window_;
};

TEST_F(ServiceActionsTest, WithoutTheServerExecutableTheLinksShowTheMissingFileButTheConsoleOpens) {
  struct LinkCase {
    const char* name;
    Handler handler;
    bool asksFirst;
  };
  for (const LinkCase& link :
       {LinkCase{"install", SendInstallServiceCommand, false},
        LinkCase{"uninstall", ConfirmAndSendUninstallServiceCommand, true},
        LinkCase{"start", StartServerService, false}, LinkCase{"stop", StopServerService, false}}) {
    SCOPED_TRACE(link.name);
    MessageBox::clearHistory();
    // Queued answers are used in order: the first goes to the confirmation, the next to the error
    // box. Uninstall therefore asks before it looks for the executable.
    if (link.asksFirst) MessageBox::setNextAnswer(QMessageBox::Ok);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    link.handler(&window_, services_);
    // With a question first, the error is box 1 of 2; without one it is box 0 of 1.
    const std::size_t error = link.asksFirst ? 1 : 0;
    ASSERT_EQ(MessageBox::history().size(), error + 1);
    if (link.asksFirst)
      ExpectBox(0, QMessageBox::Question, QStringLiteral("Подтверждение"), kConfirm,
                QMessageBox::Ok | QMessageBox::Cancel);
    // The file is named where the administrator finds it on this system.
    ExpectBox(error, QMessageBox::Critical, ApplicationTitle(),
              QStringLiteral("Не удалось найти файл:\r\n") +
                  QString::fromStdString((temp_.Dir() / "drive_c/VIRE/Tarvex/TarvexWebService.exe").string()) + ".",
              QMessageBox::Ok);
  }
  // The missing executable has to stop the action before a batch file is written or a command is
  // started.
  EXPECT_TRUE(NoFilesUnderRoot());
  EXPECT_TRUE(runner_.detached.empty());
  EXPECT_TRUE(runner_.runs.empty());

  MessageBox::clearHistory();
  // No answer is queued because no box is expected: the console does not depend on the server's
  // executable.
  OpenServiceConsoleProgram(&window_, services_);
  EXPECT_TRUE(MessageBox::history().empty());
  EXPECT_EQ(runner_.opened, std::vector<std::string>{"C:\\WINDOWS\\system32\\services.msc"});
}

TEST_F(ServiceActionsTest, UninstallHappensOnlyWhenConfirmed) {
  InstallServer();
  for (const bool confirmed : {false, true}) {
    SCOPED_TRACE(confirmed ? "OK" : "Cancel");
    MessageBox::clearHistory();
    runner_.detached.clear();
    MessageBox::setNextAnswer(confirmed ? QMessageBox::Ok : QMessageBox::Cancel);
    // The second box, which reports the command as sent, comes only after OK. An answer queued for
    // it in the Cancel pass would be left over for a later box.
    if (confirmed) MessageBox::setNextAnswer(QMessageBox::Ok);
    ConfirmAndSendUninstallServiceCommand(&window_, services_);
    ExpectBox(0, QMessageBox::Question, QStringLiteral("Подтверждение"), kConfirm,
              QMessageBox::Ok | QMessageBox::Cancel);
    if (!confirmed) {
      EXPECT_EQ(MessageBox::history().size(), 1u);
      EXPECT_TRUE(runner_.detached.empty());
      continue;
    }
    EXPECT_EQ(runner_.detached, std::vector<std::string>{"C:\\VIRE\\Tarvex\\TarvexWebService.exe /UNINSTALL"});
    ExpectBox(1, QMessageBox::Information, QStringLiteral("Сообщение"),
              QStringLiteral("Команда \"C:\\VIRE\\Tarvex\\TarvexWebService.exe /UNINSTALL\" отправлена"),
              QMessageBox::Ok);
  }
}

TEST_F(ServiceActionsTest, InstallNamesTheFullCommandLine) {
  InstallServer();
  MessageBox::setNextAnswer(QMessageBox::Ok);
  SendInstallServiceCommand(&window_, services_);
  EXPECT_EQ(runner_.detached, std::vector<std::string>{"C:\\VIRE\\Tarvex\\TarvexWebService.exe /INSTALL"});
  ASSERT_EQ(MessageBox::history().size(), 1u);
  ExpectBox(0, QMessageBox::Information, QStringLiteral("Сообщение"),
            QStringLiteral("Команда \"C:\\VIRE\\Tarvex\\TarvexWebService.exe /INSTALL\" отправлена"), QMessageBox::Ok);
}

TEST_F(ServiceActionsTest, StartAndStopRunUnderTheBusyCursorAndShowTheConvertedResult) {
  InstallServer();
  // NET prints in the OEM code page, so the scripted output is encoded the same way. The Russian
  // letters expected in the box below then show that the action converts them back.
  runner_.output = AnsiToOem(Ansi("Служба запускается.\r\nСлужба запущена.\r\n"));
  bool busyDuringRun = false;
  // Called by the runner in the middle of the run, the one moment at which the wait cursor can be
  // seen; by the time the handler returns it is gone again.
  runner_.duringRun = [&] {
    const QCursor* cursor = QApplication::overrideCursor();
    busyDuringRun = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
  };
  for (const Handler handler : {StartServerService, StopServerService}) {
    MessageBox::clearHistory();
    // Without this reset, the true left by the start pass would let the stop pass succeed with no
    // busy cursor.
    busyDuringRun = false;
    MessageBox::setNextAnswer(QMessageBox::Ok);
    handler(&window_, services_);
    EXPECT_TRUE(busyDuringRun);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(MessageBox::history().size(), 1u);
    // Both handlers use the same heading, so one expected text serves both passes. The line break
    // at the end of NET's output is not shown.
    ExpectBox(0, QMessageBox::Information, QStringLiteral("Информация"),
              QStringLiteral("Результат команды запуска службы:\r\nСлужба запускается.\r\nСлужба запущена."),
              QMessageBox::Ok);
  }
  EXPECT_EQ(runner_.runs.size(), 2u);
}

TEST_F(ServiceActionsTest, FailuresAreShownByTheErrorDisplayWithTheCursorRestored) {
  InstallServer();
  // A single line of output is taken as a failed command, while the two-line outputs of the other
  // tests count as a result. The line itself does not appear in the box.
  runner_.output = "  one line only \r\n";
  MessageBox::setNextAnswer(QMessageBox::Ok);
  MessageBox::setNextAnswer(QMessageBox::Ok);
  StopServerService(&window_, services_);
  // Now the run itself fails, which gives a different message. The history is not cleared in
  // between, so this box has index 1.
  runner_.cannotStart = true;
  StartServerService(&window_, services_);
  ASSERT_EQ(MessageBox::history().size(), 2u);
  ExpectBox(0, QMessageBox::Critical, ApplicationTitle(),
            QStringLiteral("Команда \"NET STOP VarnelService\" не выполнена. Возможно недостаточно прав, служба не "
                           "существует или уже запущена/остановлена!"),
            QMessageBox::Ok);
  ExpectBox(1, QMessageBox::Critical, ApplicationTitle(), QStringLiteral("Ошибка выполнения заданной команды!"),
            QMessageBox::Ok);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Neither failure may leave a temporary file behind, whether NET gave too little output or could
  // not be started.
  EXPECT_FALSE(temp_.Root().FileExists(ServiceBatchFile));
  EXPECT_FALSE(temp_.Root().FileExists(ServiceResultFile));
}

// The real result box, with the real batch runner and a scripted NET first on the batch's PATH.
TEST_F(ServiceActionsTest, TemporaryFilesExistWhileTheResultBoxIsOpenAndAreGoneAfter) {
  InstallServer();
  const std::unique_ptr<ProcessRunner> runner = RunnerWithScriptedNet();
  const PlatformServices services{temp_.Root(), resolver_, *runner};

  // The defaults are the values that fail the checks below: no files, and the cursor still busy.
  struct Seen {
    QString text;
    bool batch = false;
    bool result = false;
    bool busy = true;
  };
  std::optional<Seen> seen;
  // The result box runs its own event loop inside StartServerService, so the test can look at it
  // only from a timer that fires in that loop. Until the box is open the function arms itself
  // again every 10 ms. It captures itself by reference and has to outlive the call.
  std::function<void()> closeBox = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      QTimer::singleShot(10, closeBox);
      return;
    }
    // Everything is sampled before the click, because the click ends the box's loop and lets the
    // action go on to delete its files.
    seen = Seen{box->text(), temp_.Root().FileExists(ServiceBatchFile), temp_.Root().FileExists(ServiceResultFile),
                QApplication::overrideCursor() != nullptr};
    box->button(QMessageBox::Ok)->click();
  };
  // Armed before the action starts, since the call does not return until the box is closed. No
  // answer is queued, so a real box opens.
  QTimer::singleShot(0, closeBox);
  window_.show();
  StartServerService(&window_, services);

  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->text, QStringLiteral("Результат команды запуска службы:\r\nSTART\r\nVarnelService"));
  EXPECT_TRUE(seen->batch);
  EXPECT_TRUE(seen->result);
  EXPECT_FALSE(seen->busy);
  EXPECT_FALSE(temp_.Root().FileExists(ServiceBatchFile));
  EXPECT_FALSE(temp_.Root().FileExists(ServiceResultFile));
}

// The real batch runner and the real NET on a machine without systemd: NET's reason, printed in
// code page 866, follows the failure text in the box on a line of its own, in Russian letters.
TEST_F(ServiceActionsTest, AFailedStopShowsTheSystemsReasonFromTheRealNet) {
  InstallServer();
  const fs::path systemctl = WriteFailingSystemctl(temp_.Dir() / "bin");
  // PATH is copied into a string at once: setenv may invalidate the pointer that getenv returned.
  // The failing systemctl then goes in front, so it is found before one the machine may have.
  const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (systemctl.string() + ":" + oldPath).c_str(), 1);
  const std::unique_ptr<ProcessRunner> runner =
      MakeSystemProcessRunner(temp_.Root(), fs::path(NET_COMMAND).parent_path());
  const PlatformServices services{temp_.Root(), resolver_, *runner};
  MessageBox::setNextAnswer(QMessageBox::Ok);
  StopServerService(&window_, services);
  ::setenv("PATH", oldPath.c_str(), 1);

  // The expected text has three parts: the program's own failure sentence, the reason given by
  // systemctl, and NET's two closing lines.
  ExpectBox(0, QMessageBox::Critical, ApplicationTitle(),
            QStringLiteral("Команда \"NET STOP VarnelService\" не выполнена. Возможно недостаточно прав, служба не "
                           "существует или уже запущена/остановлена!\r\n") +
                QString::fromStdString(kNoSystemdReason) +
                QStringLiteral("\r\nНе удалось определить состояние службы \"VarnelService\".\r\n"
                               "Не удалось остановить службу \"VarnelService\"."),
            QMessageBox::Ok);
  EXPECT_FALSE(temp_.Root().FileExists(ServiceBatchFile));
  EXPECT_FALSE(temp_.Root().FileExists(ServiceResultFile));
}

// Someone who may write the server's folder swaps the batch file between its writing and its run.
class SwappingRunner final : public ProcessRunner {
 public:
  SwappingRunner(ProcessRunner& inner, MachineRoot root, std::string swapped)
      : inner_(inner), root_(std::move(root)), swapped_(std::move(swapped)) {}
  void StartDetached(std::string_view line) override { inner_.StartDetached(line); }
  void RunAndWait(std::string_view line, std::string_view batchText) override {
    // The file on disk is replaced, but batchText is passed on unchanged. The swapped text
    // therefore runs only if the inner runner takes the batch from the disk.
    root_.DeleteFile(ServiceBatchFile);
    root_.WriteFile(ServiceBatchFile, swapped_);
    inner_.RunAndWait(line, batchText);
  }
  void OpenWithProgram(std::string_view path) override { inner_.OpenWithProgram(path); }

 private:
  // Not owned; the wrapped runner has to outlive this object.
  ProcessRunner& inner_;
  MachineRoot root_;
  std::string swapped_;
};

// With the real batch runner: what runs is the batch the program wrote, and no file of the
// server's folder is reached through a symbolic link planted in its place.
TEST_F(ServiceActionsTest, StartRunsTheWrittenBatchAndFollowsNoSymbolicLinkInTheServerFolder) {
  InstallServer();
  const std::unique_ptr<ProcessRunner> runner = RunnerWithScriptedNet();
  // The swapped batch would create this marker, so its absence shows that the swapped text was not
  // run.
  const fs::path swappedRan = temp_.Dir() / "swapped-batch-ran";
  SwappingRunner swapping(*runner, temp_.Root(), "touch \"" + swappedRan.string() + "\"\r\n");
  const PlatformServices services{temp_.Root(), resolver_, swapping};

  MessageBox::setNextAnswer(QMessageBox::Ok);
  StartServerService(&window_, services);
  ASSERT_EQ(MessageBox::history().size(), 1u);
  EXPECT_EQ(MessageBox::history()[0].text,
            QStringLiteral("Результат команды запуска службы:\r\nSTART\r\nVarnelService"));
  EXPECT_FALSE(fs::exists(swappedRan));

  // The result file and the batch file as links to a file of someone else's.
  const fs::path victim = temp_.Dir() / "victim";
  std::ofstream(victim, std::ios::binary) << "keep";
  // Without the swapping runner, which would delete a planted batch link before the real runner
  // met it.
  const PlatformServices direct{temp_.Root(), resolver_, *runner};
  for (const std::string_view planted : {ServiceResultFile, ServiceBatchFile}) {
    SCOPED_TRACE(planted);
    MessageBox::clearHistory();
    fs::create_symlink(victim, temp_.Root().HostPath(planted));
    MessageBox::setNextAnswer(QMessageBox::Ok);
    StartServerService(&window_, direct);
    ASSERT_EQ(MessageBox::history().size(), 1u);
    EXPECT_EQ(MessageBox::history()[0].icon, QMessageBox::Critical);
    // This removes the link and not its target, so the next pass starts with one planted link. If
    // the link is already gone, the call returns false and does not throw.
    fs::remove(temp_.Root().HostPath(planted));
  }
  std::ifstream in(victim, std::ios::binary);
  // Read after both passes: a write through either link would have replaced "keep".
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

// "Управление службами" with the real runner: a terminal showing the unit's status where one is
// installed, otherwise a message that says how to manage the service.
TEST_F(ServiceActionsTest, ServiceConsoleShowsTheUnitInATerminalOrSaysHowToManageTheService) {
  const fs::path bin = temp_.Dir() / "bin";
  fs::create_directories(bin);
  const fs::path record = temp_.Dir() / "terminal";
  std::ofstream(bin / "x-terminal-emulator", std::ios::binary)
      << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << ".part'\n"
      << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
  ::chmod((bin / "x-terminal-emulator").c_str(), 0755);
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath != nullptr ? oldPath : "";
  // Restores PATH in its destructor, so that an ASSERT which leaves the test early does not hand
  // the changed PATH to later tests. It refers to savedPath, which is declared before it and so
  // outlives it.
  const struct RestorePath {
    const std::string& saved;
    ~RestorePath() { ::setenv("PATH", saved.c_str(), 1); }
  } restore{savedPath};
  const std::unique_ptr<ProcessRunner> runner = MakeSystemProcessRunner(temp_.Root(), {});
  const PlatformServices services{temp_.Root(), resolver_, *runner};

  ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  OpenServiceConsoleProgram(&window_, services);
  EXPECT_TRUE(MessageBox::history().empty());
  // The terminal runs on its own after the call returns. The wait is at most 3000 times 10 ms,
  // about 30 seconds, and handles events meanwhile.
  for (int wait = 0; wait < 3000 && !fs::exists(record); ++wait) QTest::qWait(10);
  std::ifstream in(record, std::ios::binary);
  const std::string arguments((std::istreambuf_iterator<char>(in)), {});
  // rfind with position 0 tests for a prefix. The unit's name is not pasted into the shell
  // command: after -c and the script, "sh" becomes $0 and "VarnelService.service" becomes $1.
  EXPECT_EQ(arguments.rfind("-e\n/bin/sh\n-c\nsystemctl status --no-pager -- \"$1\"\n", 0), 0u) << arguments;
  EXPECT_TRUE(arguments.ends_with("\nsh\nVarnelService.service\n")) << arguments;

  ::setenv("PATH", (temp_.Dir() / "empty").c_str(), 1);
  // PATH now names a folder this test has not made, so no terminal is found and the message has to
  // appear.
  MessageBox::setNextAnswer(QMessageBox::Ok);
  OpenServiceConsoleProgram(&window_, services);
  ASSERT_EQ(MessageBox::history().size(), 1u);
  ExpectBox(0, QMessageBox::Critical, ApplicationTitle(),
            QStringLiteral(
                "На этом компьютере нет программы управления службами (Cockpit или эмулятора терминала).\r\n"
                "Управляйте службой \"VarnelService\" командами от имени администратора:\r\n"
                "systemctl status VarnelService\r\nsystemctl start VarnelService\r\n"
                "systemctl stop VarnelService\r\n(запуск и останов службы доступны и по ссылкам на этой странице)"),
            QMessageBox::Ok);
}

// Qt's own texts are Russian once its translation is loaded, as the program does at start: the
// standard buttons of the real uninstall confirmation.
TEST_F(ServiceActionsTest, StandardButtonsOfARealBoxAreRussian) {
  ASSERT_TRUE(InstallQtTranslation());
  InstallServer();
  window_.show();
  // No answer is queued, so a real box opens. The first function acts on it while it is open; the
  // second is the call that opens it.
  WhileModal<QMessageBox>(
      [](QMessageBox& box) {
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
        box.button(QMessageBox::Cancel)->click();
      },
      [&] { ConfirmAndSendUninstallServiceCommand(&window_, services_); });
  EXPECT_TRUE(runner_.detached.empty());
}

// Thousands of lines from NET: the result box stays within the screen with its OK button in
// reach, shows the first lines, and has every line in its details area.
TEST_F(ServiceActionsTest, AVeryLongResultStaysWithinTheScreenWithEveryLineReachable) {
  InstallServer();
  std::string output;
  for (int i = 1; i <= 5000; ++i) output += "line " + std::to_string(i) + "\r\n";
  runner_.output = output;
  window_.show();
  WhileModal<QMessageBox>(
      [](QMessageBox& box) {
        const QRect screen = box.screen()->availableGeometry();
        EXPECT_LE(box.frameGeometry().height(), screen.height());
        QAbstractButton* ok = box.button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        // The button's corner is mapped to screen coordinates, so the check covers the whole
        // button and not just the box around it.
        EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
        EXPECT_TRUE(box.text().startsWith(QStringLiteral("Результат команды запуска службы:\r\nline 1\r\nline 2\r\n")));
        EXPECT_TRUE(box.detailedText().contains(QStringLiteral("line 4999")));
        EXPECT_TRUE(box.detailedText().endsWith(QStringLiteral("line 5000")));
        ok->click();
      },
      [&] { StartServerService(&window_, services_); });
  ASSERT_EQ(MessageBox::history().size(), 1u);
  // The history keeps the full text, even though the box moves the long list to its details.
  EXPECT_TRUE(MessageBox::history()[0].text.endsWith(QStringLiteral("line 5000")));
}

// The links of the main window's server page reach their actions.
TEST_F(ServiceActionsTest, MainWindowLinksRunTheirOperations) {
  InstallServer();
  runner_.output = "one\r\ntwo\r\n";
  // Records an exit requested by the window's start-up, which would otherwise end the test
  // program. Declared before the form, so it is still in place while the form is destroyed.
  ExitRecorder exit;
  TWebConfigForm form(services_);
  {
    // An empty QString is still a given text, so OK is pressed with nothing typed, where a missing
    // one would press Escape. The block ends the timer after start-up; left alive, it would report
    // later message boxes as unexpected.
    const auto answer = AnswerPasswordPrompt(QString());
    form.show();
  }
  ASSERT_EQ(exit.Code(), -1);
  auto* pages = FindControl<QTabWidget>(form, QStringLiteral("PageControl1"));
  // The links have to be on the current page to be visible and take the mouse clicks.
  pages->setCurrentWidget(FindControl<QWidget>(form, QStringLiteral("TabSheet2")));
  const auto click = [&](const char* name) {
    auto* link = FindControl<ClickLabel>(form, name);
    ASSERT_NE(link, nullptr) << name;
    QTest::mouseClick(link, Qt::LeftButton);
  };
  // Drops whatever the start-up showed, so the indexes below count the links' boxes alone.
  MessageBox::clearHistory();

  MessageBox::setNextAnswer(QMessageBox::Ok);
  click("labInstallService");
  MessageBox::setNextAnswer(QMessageBox::Cancel);
  click("labUninstallService");
  click("Label12");
  MessageBox::setNextAnswer(QMessageBox::Ok);
  click("Label18");
  // Copied now, because the stop command's run replaces batchAtRun.
  const auto startBatch = runner_.batchAtRun;
  MessageBox::setNextAnswer(QMessageBox::Ok);
  click("Label22");

  EXPECT_EQ(runner_.detached, std::vector<std::string>{"C:\\VIRE\\Tarvex\\TarvexWebService.exe /INSTALL"});
  EXPECT_EQ(runner_.opened, std::vector<std::string>{"C:\\WINDOWS\\system32\\services.msc"});
  EXPECT_EQ(startBatch, std::optional<std::string>("NET START VarnelService\r\n"));
  EXPECT_EQ(runner_.batchAtRun, std::optional<std::string>("NET STOP VarnelService\r\n"));
  // Five clicks give four boxes, as Label12 opens the console without one. The cancelled uninstall
  // adds its question here but no command to detached.
  ASSERT_EQ(MessageBox::history().size(), 4u);
  EXPECT_EQ(MessageBox::history()[0].caption, QStringLiteral("Сообщение"));
  EXPECT_EQ(MessageBox::history()[1].caption, QStringLiteral("Подтверждение"));
  EXPECT_EQ(MessageBox::history()[2].text, QStringLiteral("Результат команды запуска службы:\r\none\r\ntwo"));
  EXPECT_EQ(MessageBox::history()[3].text, QStringLiteral("Результат команды запуска службы:\r\none\r\ntwo"));
}

}  // namespace
