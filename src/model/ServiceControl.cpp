/*
 * Manages the server's Windows service through other programs, with files and processes reached
 * through PlatformServices. Setup commands are started and left to run, whereas ControlService
 * writes a batch file, waits for it and judges success by what it printed, not by an exit code.
 * Results go to the operator through the show callback, and failures leave as AppError.
 */
#include "ServiceControl.h"

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"
#include "platform/MachineRoot.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessRunner.h"
#include "platform/SystemWords.h"

namespace {

void RequireServerExecutable(const MachineRoot& root) {
  if (!root.FileExists(ServerExecutable)) {
    throw AppError(Ansi("Не удалось найти файл:\r\n") + ShownPath(root, ServerExecutable));
  }
}

// Deletes the result file, then the batch file, when the operation ends, however it ends.
class TemporaryServiceFiles {
 public:
  // Keeps only a reference, so the root must outlive this object.
  explicit TemporaryServiceFiles(const MachineRoot& root) : root_(root) {}
  ~TemporaryServiceFiles() {
    root_.DeleteFile(ServiceResultFile);
    root_.DeleteFile(ServiceBatchFile);
  }
  TemporaryServiceFiles(const TemporaryServiceFiles&) = delete;
  TemporaryServiceFiles& operator=(const TemporaryServiceFiles&) = delete;

 private:
  const MachineRoot& root_;
};

// The text trimmed at both ends, then its lines joined with CR LF.
std::string JoinedLines(std::string_view text) {
  std::string joined;
  // Trimming first makes sure that the first line is not empty; the test for an empty result
  // relies on this to place the separators.
  for (const std::string_view line : SplitLines(Trim(text))) joined.append(joined.empty() ? "" : "\r\n").append(line);
  return joined;
}

}  // namespace

void SendServiceSetupCommand(const PlatformServices& services, bool install, const ShowInformation& show) {
  RequireServerExecutable(services.root);
  const std::string commandLine = std::string(ServerExecutable) + (install ? " /INSTALL" : " /UNINSTALL");
  services.processes.StartDetached(commandLine);
  show(Ansi("Сообщение"), Ansi("Команда \"") + commandLine + Ansi("\" отправлена"));
}

void ControlService(const PlatformServices& services, bool start, const ShowInformation& show) {
  const MachineRoot& root = services.root;
  RequireServerExecutable(root);
  const std::string command = std::string(start ? "NET START" : "NET STOP") + " " + std::string(ServiceName);
  const std::string failure = Ansi("Команда \"") + command + Ansi("\" не выполнена. Возможно недостаточно прав, ") +
                              Ansi("служба не существует или уже запущена/остановлена!");

  const std::string batch = command + "\r\n";
  root.WriteFile(ServiceBatchFile, batch);
  // Created after the write, so a failed write leads to no deletion, and kept to the end of the
  // function, so the result file is still there when it is read below.
  const TemporaryServiceFiles temporaryFiles(root);

  std::string errors;
  try {
    errors = services.processes.RunAndWaitForErrors(ServiceBatchCommandLine, batch);
  } catch (const ProcessStartError&) {
    throw AppError(Ansi("Ошибка выполнения заданной команды!"));
  }
  // What NET printed on its standard error, where the system collects it: the reason of a
  // failure, on its own line after the failure text.
  const std::string reason = JoinedLines(OemToAnsi(errors));
  const std::string failureWithReason = reason.empty() ? failure : failure + "\r\n" + reason;
  if (!root.FileExists(ServiceResultFile)) throw AppError(failureWithReason);
  const std::optional<std::string> output = root.ReadFile(ServiceResultFile);
  if (!output) throw AppError(failureWithReason);
  const std::string text = JoinedLines(*output);
  // Fewer than two lines count as failure. The text was trimmed before, so a line break at its end
  // does not add a line.
  if (SplitLines(text).size() < 2) throw AppError(failureWithReason);

  show(Ansi("Информация"),
       Ansi("Результат команды запуска службы:\r\n") + OemToAnsi(text) + (reason.empty() ? "" : "\r\n" + reason));
}

// No separator is added, so GetWindowsDir must return a path that ends with a backslash.
std::string ServiceConsolePath() { return GetWindowsDir() + "system32\\services.msc"; }

void OpenServiceConsole(const PlatformServices& services) {
  services.processes.OpenServiceConsole(ServiceConsolePath(), ServiceName);
}
