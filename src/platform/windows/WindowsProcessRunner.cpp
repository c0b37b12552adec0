// Starting programs on Windows: CreateProcess for a detached start and for the batch, whose
// command line runs with the system's own command processor ("cmd.exe /c") so that its
// redirection applies; ShellExecute with the verb "open" for a file's program.
#include "platform/ProcessRunner.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>
#undef DeleteFile

#include <string>

#include "platform/CommandLine.h"
#include "platform/windows/SystemReason.h"
#include "platform/windows/WideText.h"

namespace {

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring SystemFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH);
  return length > 0 && length <= MAX_PATH ? std::wstring(buffer, length) : std::wstring(L"C:\\Windows\\System32");
}

// Starts the program; the process and thread handles are closed at once. Zero or the error.
DWORD Start(const std::wstring& application, std::wstring commandLine, DWORD flags, HANDLE* process) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        &startup, &info)) {
    return ::GetLastError();
  }
  ::CloseHandle(info.hThread);
  if (process != nullptr) {
    *process = info.hProcess;
  } else {
    ::CloseHandle(info.hProcess);
  }
  return 0;
}

// Writes the text into a batch file that did not exist before, in the user's temporary folder:
// its path, or the empty text (the reason in GetLastError) when none could be written.
std::wstring WriteOwnBatch(std::string_view text) {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH, folder);
  if (length == 0 || length > MAX_PATH) return {};
  static LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = std::wstring(folder, length) + L"varnel-" + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(::GetTickCount64()) + L"-" +
                              std::to_wstring(::InterlockedIncrement(&counter)) + L".cmd";
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      return {};
    }
    DWORD written = 0;
    const bool ok =
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    const DWORD reason = ::GetLastError();
    ::CloseHandle(file);
    if (!ok) {
      ::DeleteFileW(path.c_str());
      ::SetLastError(reason);
      return {};
    }
    return path;
  }
  return {};
}

class WindowsProcessRunner final : public ProcessRunner {
 public:
  explicit WindowsProcessRunner(MachineRoot root) : root_(std::move(root)) {}

  // The executable is the text before the first blank, the rest its arguments, as WinExec
  // reads a command line; it is named exactly, never searched for.
  // The arguments reach the program as one text, which it splits itself.
  void StartDetached(std::string_view commandLine) override {
    const ProgramCommandLine line = SplitProgramCommandLine(commandLine);
    if (line.program.empty()) return;
    const std::wstring program = root_.HostPath(line.program).wstring();
    Start(program, Quoted(program) + L" " + Wide(line.arguments), DETACHED_PROCESS, nullptr);
  }

  // "<batch> > \"<file>\"": the command processor runs the batch text handed over with its
  // standard output in the file, without a window, and this waits for it to end. The text runs
  // from a batch file of its own, created new (never one that was there before) in the user's
  // temporary folder and deleted afterwards, so the named batch is never read back.
  void RunAndWait(std::string_view commandLine, std::string_view batchText) override {
    const BatchCommandLine command = ParseBatchCommandLine(commandLine);
    const std::string& batch = command.batch;
    const std::wstring own = WriteOwnBatch(batchText);
    if (own.empty()) {
      throw ProcessStartError(FormatText("Cannot start \"%s\". ", batch) + SystemReason(::GetLastError()));
    }
    std::wstring inner = Quoted(own);
    if (command.output) inner += L" > " + Quoted(root_.HostPath(*command.output).wstring());
    const std::wstring processor = SystemFolder() + L"\\cmd.exe";
    // /D: no AutoRun commands of the registry; /S /C "...": the text between the outer quotes
    // is the command, kept as it is.
    HANDLE process = nullptr;
    const DWORD error = Start(processor, Quoted(processor) + L" /D /S /C " + Quoted(inner), CREATE_NO_WINDOW, &process);
    if (error != 0) {
      ::DeleteFileW(own.c_str());
      throw ProcessStartError(FormatText("Cannot start \"%s\". ", batch) + SystemReason(error));
    }
    ::WaitForSingleObject(process, INFINITE);
    ::CloseHandle(process);
    ::DeleteFileW(own.c_str());
  }

  void OpenWithProgram(std::string_view path) override {
    ::ShellExecuteW(nullptr, L"open", root_.HostPath(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }

 private:
  MachineRoot root_;
};

}  // namespace

// NET is Windows' own here: the tool folder is not used.
std::unique_ptr<ProcessRunner> MakeSystemProcessRunner(MachineRoot root, std::filesystem::path) {
  return std::make_unique<WindowsProcessRunner>(std::move(root));
}

ProcessRunner& SystemProcessRunner() {
  static WindowsProcessRunner runner(MachineRoot::FromEnvironment());
  return runner;
}
