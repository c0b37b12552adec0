#include "ChildProcess.h"

#include <windows.h>

#include <stdexcept>

struct ChildProcess::Impl {
  HANDLE process = nullptr;
  HANDLE out = nullptr;
};

namespace {

std::wstring Widen(const std::string& text) {
  std::wstring wide;
  for (const char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

}  // namespace

// Arguments are plain ASCII (paths of the tests' own folders and numbers), quoted each.
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
    : impl_(std::make_unique<Impl>()) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE write = nullptr;
  if (!::CreatePipe(&impl_->out, &write, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
  ::SetHandleInformation(impl_->out, HANDLE_FLAG_INHERIT, 0);
  std::wstring commandLine = L"\"" + Widen(program) + L"\"";
  for (const std::string& argument : arguments) commandLine += L" \"" + Widen(argument) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  const std::wstring application = Widen(program);
  const BOOL started = ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &info);
  ::CloseHandle(write);
  if (!started) throw std::runtime_error("cannot start " + program);
  ::CloseHandle(info.hThread);
  impl_->process = info.hProcess;
}

ChildProcess::~ChildProcess() {
  Kill();
  ::CloseHandle(impl_->process);
  ::CloseHandle(impl_->out);
}

std::optional<std::string> ChildProcess::ReadLine() {
  std::string line;
  for (;;) {
    char c = 0;
    DWORD read = 0;
    if (!::ReadFile(impl_->out, &c, 1, &read, nullptr) || read == 0) break;
    if (c == '\n') return line;
    if (c != '\r') line += c;
  }
  if (line.empty()) return std::nullopt;
  return line;
}

bool ChildProcess::Kill() {
  if (::WaitForSingleObject(impl_->process, 0) == WAIT_OBJECT_0) return false;
  const bool killed = ::TerminateProcess(impl_->process, 99) != 0;
  ::WaitForSingleObject(impl_->process, INFINITE);
  return killed;
}
