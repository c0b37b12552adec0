/*
 * Runs the service links' actions inside RunGuarded, which takes the parent window and the action
 * as a lambda. Install and uninstall differ in one flag, and uninstall asks first. Start and stop
 * share one path, which wraps the process runner so that a wait cursor covers each batch, while
 * the model code reports back through a callback that opens a box.
 */
#include "ServiceActions.h"

#include <QApplication>
#include <QCursor>
#include <iostream>

#include "common/Cp1251.h"
#include "dialogs/ErrorDisplay.h"
#include "dialogs/GuiText.h"
#include "dialogs/MessageBox.h"
#include "model/ServiceControl.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessRunner.h"

namespace {

// The returned function keeps the bare parent pointer, so it must not be called after that window
// is gone. Caption and text arrive in the ANSI code page and are converted for Qt.
ShowInformation InformationBox(QWidget* parent) {
  return [parent](std::string_view caption, std::string_view text) {
    MessageBox::show(parent, QMessageBox::Information, FromAnsi(caption), FromAnsi(text), QMessageBox::Ok);
  };
}

// The busy cursor over every window of the program while it waits for a batch to end.
class BusyCursorRunner final : public ProcessRunner {
 public:
  explicit BusyCursorRunner(ProcessRunner& inner) : inner_(inner) {}

  void StartDetached(std::string_view commandLine) override { inner_.StartDetached(commandLine); }
  void RunAndWait(std::string_view commandLine, std::string_view batchText) override {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // The destructor puts the cursor back even when the inner call throws. Qt stacks override
    // cursors, so each set needs exactly one restore.
    const struct Restore {
      ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    inner_.RunAndWait(commandLine, batchText);
  }
  // What the batch printed on its standard error also reaches the window's, as UTF-8.
  std::string RunAndWaitForErrors(std::string_view commandLine, std::string_view batchText) override {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const struct Restore {
      ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    std::string errors = inner_.RunAndWaitForErrors(commandLine, batchText);
    // The batch's output is in the OEM code page, hence the two steps through ANSI to UTF-8. The
    // caller still gets the unconverted text.
    std::cerr << cp1251::ToUtf8(OemToAnsi(errors)) << std::flush;
    return errors;
  }
  void OpenWithProgram(std::string_view path) override { inner_.OpenWithProgram(path); }
  void OpenServiceConsole(std::string_view consolePath, std::string_view serviceName) override {
    inner_.OpenServiceConsole(consolePath, serviceName);
  }

 private:
  ProcessRunner& inner_;
};

void RunServiceCommand(QWidget* parent, const PlatformServices& services, bool start) {
  RunGuarded(parent, [&] {
    BusyCursorRunner busy(services.processes);
    // The same services with only the runner replaced. The cursor is restored as each batch call
    // returns, so a box shown after it has the normal cursor. `busy` must outlive this copy, which
    // is why it is declared first.
    const PlatformServices whileBusy{services.root, services.resolver, busy, services.openStore};
    ControlService(whileBusy, start, InformationBox(parent));
  });
}

}  // namespace

void SendInstallServiceCommand(QWidget* parent, const PlatformServices& services) {
  RunGuarded(parent, [&] { SendServiceSetupCommand(services, true, InformationBox(parent)); });
}

void ConfirmAndSendUninstallServiceCommand(QWidget* parent, const PlatformServices& services) {
  RunGuarded(parent, [&] {
    const auto answer = MessageBox::show(
        parent, QMessageBox::Question, QStringLiteral("Подтверждение"),
        QStringLiteral("Вы действительно хотите удалить службу?\r\nПеред удалением служба должна быть остановлена!"),
        QMessageBox::Ok | QMessageBox::Cancel);
    // Any answer but OK ends the action before a command is sent.
    if (answer != QMessageBox::Ok) return;
    SendServiceSetupCommand(services, false, InformationBox(parent));
  });
}

void OpenServiceConsoleProgram(QWidget* parent, const PlatformServices& services) {
  RunGuarded(parent, [&] { OpenServiceConsole(services); });
}

void StartServerService(QWidget* parent, const PlatformServices& services) {
  RunServiceCommand(parent, services, true);
}

void StopServerService(QWidget* parent, const PlatformServices& services) {
  RunServiceCommand(parent, services, false);
}
