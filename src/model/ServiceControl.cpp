#include "ServiceControl.h"

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/MachineRoot.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessRunner.h"

namespace {

void RequireServerExecutable(const MachineRoot& root) {
  if (!root.FileExists(ServerExecutable)) {
    throw AppError(Ansi("Не удалось найти файл:\r\n") + std::string(ServerExecutable));
  }
}

// Every line break (CR, LF, CR LF or LF CR) as CR LF.
std::string AdjustLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      const char pair = c == '\r' ? '\n' : '\r';
      if (i + 1 < text.size() && text[i + 1] == pair) ++i;
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The text without the characters with codes 0 to 32 at both ends.
std::string_view TrimControls(std::string_view text) {
  const auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && isControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && isControl(text.back())) text.remove_suffix(1);
  return text;
}

// The number of lines of a text whose line breaks are CR LF and which ends in none.
std::size_t LineCount(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t lines = 1;
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) ++lines;
  return lines;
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
  const std::string adjusted = AdjustLineBreaks(*output);
  const std::string_view text = TrimControls(adjusted);
  if (LineCount(text) < 2) throw AppError(failure);

  show(Ansi("Информация"), Ansi("Результат команды запуска службы:\r\n") + OemToAnsi(text));
}

std::string ServiceConsolePath() { return GetWindowsDir() + "system32\\services.msc"; }

void OpenServiceConsole(const PlatformServices& services) {
  services.processes.OpenServiceConsole(ServiceConsolePath(), ServiceName);
}
