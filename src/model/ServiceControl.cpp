#include "ServiceControl.h"

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"
#include "platform/MachineRoot.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessRunner.h"

namespace {

void RequireServerExecutable(const MachineRoot& root) {
  if (!root.FileExists(ServerExecutable)) {
    throw AppError(Ansi("Не удалось найти файл:\r\n") + std::string(ServerExecutable));
  }
}


// Deletes the result file, then the batch file, when the operation ends, however it ends.
class TemporaryServiceFiles {
 public:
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
  const std::string failure = Ansi("Команда \"") + command +
                              Ansi("\" не выполнена. Возможно недостаточно прав, ") +
                              Ansi("служба не существует или уже запущена/остановлена!");

  const std::string batch = command + "\r\n";
  root.WriteFile(ServiceBatchFile, batch);
  const TemporaryServiceFiles temporaryFiles(root);

  try {
    services.processes.RunAndWait(ServiceBatchCommandLine, batch);
  } catch (const ProcessStartError&) {
    throw AppError(Ansi("Ошибка выполнения заданной команды!"));
  }
  if (!root.FileExists(ServiceResultFile)) throw AppError(failure);
  const std::optional<std::string> output = root.ReadFile(ServiceResultFile);
  if (!output) throw AppError(failure);
  // Trimmed at both ends, then its lines joined with CR LF.
  const std::vector<std::string_view> lines = SplitLines(Trim(*output));
  if (lines.size() < 2) throw AppError(failure);
  std::string text;
  for (const std::string_view line : lines) text.append(text.empty() ? "" : "\r\n").append(line);

  show(Ansi("Информация"), Ansi("Результат команды запуска службы:\r\n") + OemToAnsi(text));
}

std::string ServiceConsolePath() { return GetWindowsDir() + "system32\\services.msc"; }

void OpenServiceConsole(const PlatformServices& services) {
  services.processes.OpenServiceConsole(ServiceConsolePath(), ServiceName);
}
