// The service links' actions as the operator meets them: their boxes in order, the busy cursor
// while NET runs, and the real result box open while the temporary files still exist.
#include "app/ServiceActions.h"

#include "FormDriver.h"
#include "app/ClickLabel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTabWidget>
#include <QMessageBox>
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
#include "support/ScriptedProcessRunner.h"
#include "support/TempRoot.h"

namespace fs = std::filesystem;

namespace {

using Handler = void (*)(QWidget*, const PlatformServices&);

const QString kMissing = QStringLiteral("Не удалось найти файл:\r\nC:\\VIRE\\Tarvex\\TarvexWebService.exe.");
const QString kConfirm =
    QStringLiteral("Вы действительно хотите удалить службу?\r\nПеред удалением служба должна быть остановлена!");

class ServiceActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageBox::clearHistory();
    temp_.MakeWindowsDir("C:\\VIRE\\Tarvex");
  }
  void TearDown() override {
    MessageBox::clearHistory();
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  }
  void InstallServer() const { temp_.Root().WriteFile(ServerExecutable, "server"); }

  static void ExpectBox(std::size_t index, QMessageBox::Icon icon, const QString& caption, const QString& text,
                        QMessageBox::StandardButtons buttons) {
    const auto& history = MessageBox::history();
    ASSERT_GT(history.size(), index);
    EXPECT_EQ(history[index].icon, icon) << index;
    EXPECT_EQ(history[index].caption, caption) << index;
    EXPECT_EQ(history[index].text, text) << index;
    EXPECT_EQ(history[index].buttons, buttons) << index;
  }

  bool NoFilesUnderRoot() const {
    for (const auto& entry : fs::recursive_directory_iterator(temp_.Dir())) {
      if (!entry.is_directory()) return false;
    }
    return true;
  }

  TempRoot temp_;
  NoHostResolver resolver_;
  ScriptedProcessRunner runner_{temp_.Root()};
  PlatformServices services_{temp_.Root(), resolver_, runner_};
  QWidget window_;
};

TEST_F(ServiceActionsTest, WithoutTheServerExecutableTheLinksShowTheMissingFileButTheConsoleOpens) {
  struct LinkCase {
    const char* name;
    Handler handler;
    bool asksFirst;
  };
  for (const LinkCase& link : {LinkCase{"install", SendInstallServiceCommand, false},
                               LinkCase{"uninstall", ConfirmAndSendUninstallServiceCommand, true},
                               LinkCase{"start", StartServerService, false}, LinkCase{"stop", StopServerService, false}}) {
    SCOPED_TRACE(link.name);
    MessageBox::clearHistory();
    if (link.asksFirst) MessageBox::setNextAnswer(QMessageBox::Ok);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    link.handler(&window_, services_);
    const std::size_t error = link.asksFirst ? 1 : 0;
    ASSERT_EQ(MessageBox::history().size(), error + 1);
    if (link.asksFirst) ExpectBox(0, QMessageBox::Question, QStringLiteral("Подтверждение"), kConfirm,
                                  QMessageBox::Ok | QMessageBox::Cancel);
    ExpectBox(error, QMessageBox::Critical, ApplicationTitle(), kMissing, QMessageBox::Ok);
  }
  EXPECT_TRUE(NoFilesUnderRoot());
  EXPECT_TRUE(runner_.detached.empty());
  EXPECT_TRUE(runner_.runs.empty());

  MessageBox::clearHistory();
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
    if (confirmed) MessageBox::setNextAnswer(QMessageBox::Ok);
    ConfirmAndSendUninstallServiceCommand(&window_, services_);
    ExpectBox(0, QMessageBox::Question, QStringLiteral("Подтверждение"), kConfirm, QMessageBox::Ok | QMessageBox::Cancel);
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
  runner_.output = AnsiToOem(Ansi("Служба запускается.\r\nСлужба запущена.\r\n"));
  bool busyDuringRun = false;
  runner_.duringRun = [&] {
    const QCursor* cursor = QApplication::overrideCursor();
    busyDuringRun = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
  };
  for (const Handler handler : {StartServerService, StopServerService}) {
    MessageBox::clearHistory();
    busyDuringRun = false;
    MessageBox::setNextAnswer(QMessageBox::Ok);
    handler(&window_, services_);
    EXPECT_TRUE(busyDuringRun);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(MessageBox::history().size(), 1u);
    ExpectBox(0, QMessageBox::Information, QStringLiteral("Информация"),
              QStringLiteral("Результат команды запуска службы:\r\nСлужба запускается.\r\nСлужба запущена."),
              QMessageBox::Ok);
  }
  EXPECT_EQ(runner_.runs.size(), 2u);
}

TEST_F(ServiceActionsTest, FailuresAreShownByTheErrorDisplayWithTheCursorRestored) {
  InstallServer();
  runner_.output = "  one line only \r\n";
  MessageBox::setNextAnswer(QMessageBox::Ok);
  MessageBox::setNextAnswer(QMessageBox::Ok);
  StopServerService(&window_, services_);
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
  EXPECT_FALSE(temp_.Root().FileExists(ServiceBatchFile));
  EXPECT_FALSE(temp_.Root().FileExists(ServiceResultFile));
}

// The real result box, with the real batch runner and a scripted NET first on the batch's PATH.
TEST_F(ServiceActionsTest, TemporaryFilesExistWhileTheResultBoxIsOpenAndAreGoneAfter) {
  InstallServer();
  const fs::path tools = temp_.Dir() / "tools";
  fs::create_directories(tools);
  std::ofstream(tools / "NET", std::ios::binary) << "#!/bin/sh\nprintf '%s\\r\\n' \"$1\" \"$2\"\n";
  ::chmod((tools / "NET").c_str(), 0755);
  const std::unique_ptr<ProcessRunner> runner = MakeSystemProcessRunner(temp_.Root(), tools);
  const PlatformServices services{temp_.Root(), resolver_, *runner};

  struct Seen {
    QString text;
    bool batch = false;
    bool result = false;
    bool busy = true;
  };
  std::optional<Seen> seen;
  std::function<void()> closeBox = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      QTimer::singleShot(10, closeBox);
      return;
    }
    seen = Seen{box->text(), temp_.Root().FileExists(ServiceBatchFile), temp_.Root().FileExists(ServiceResultFile),
                QApplication::overrideCursor() != nullptr};
    box->button(QMessageBox::Ok)->click();
  };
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

// The links of the main window's server page reach their actions.
TEST_F(ServiceActionsTest, MainWindowLinksRunTheirOperations) {
  InstallServer();
  runner_.output = "one\r\ntwo\r\n";
  ExitRecorder exit;
  TWebConfigForm form(services_);
  {
    const auto answer = AnswerPasswordPrompt(QString());
    form.show();
  }
  ASSERT_EQ(exit.Code(), -1);
  auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
  pages->setCurrentWidget(form.findChild<QWidget*>(QStringLiteral("TabSheet2")));
  const auto click = [&](const char* name) {
    auto* link = form.findChild<ClickLabel*>(QString::fromLatin1(name));
    ASSERT_NE(link, nullptr) << name;
    QTest::mouseClick(link, Qt::LeftButton);
  };
  MessageBox::clearHistory();

  MessageBox::setNextAnswer(QMessageBox::Ok);
  click("labInstallService");
  MessageBox::setNextAnswer(QMessageBox::Cancel);
  click("labUninstallService");
  click("Label12");
  MessageBox::setNextAnswer(QMessageBox::Ok);
  click("Label18");
  const auto startBatch = runner_.batchAtRun;
  MessageBox::setNextAnswer(QMessageBox::Ok);
  click("Label22");

  EXPECT_EQ(runner_.detached, std::vector<std::string>{"C:\\VIRE\\Tarvex\\TarvexWebService.exe /INSTALL"});
  EXPECT_EQ(runner_.opened, std::vector<std::string>{"C:\\WINDOWS\\system32\\services.msc"});
  EXPECT_EQ(startBatch, std::optional<std::string>("NET START VarnelService\r\n"));
  EXPECT_EQ(runner_.batchAtRun, std::optional<std::string>("NET STOP VarnelService\r\n"));
  ASSERT_EQ(MessageBox::history().size(), 4u);
  EXPECT_EQ(MessageBox::history()[0].caption, QStringLiteral("Сообщение"));
  EXPECT_EQ(MessageBox::history()[1].caption, QStringLiteral("Подтверждение"));
  EXPECT_EQ(MessageBox::history()[2].text, QStringLiteral("Результат команды запуска службы:\r\none\r\ntwo"));
  EXPECT_EQ(MessageBox::history()[3].text, QStringLiteral("Результат команды запуска службы:\r\none\r\ntwo"));
}

}  // namespace
