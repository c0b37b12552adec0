// The system log on Windows: the Application event log under the program's event source.
#include "platform/windows/WindowsSystemLog.h"

#include <string>
#include <vector>

#include "common/VisibleText.h"
#include "platform/windows/Utf8Text.h"

namespace {

// The user part of this process's token (its SID inside): empty when it cannot be read.
std::vector<unsigned char> ProcessUser() {
  std::vector<unsigned char> buffer;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return buffer;
  // The first call, with no buffer, fails but stores the needed length in `size`; the second fills
  // the buffer.
  DWORD size = 0;
  ::GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
  buffer.resize(size);
  // Emptied on failure, so that UserSid gives null instead of reading an unfilled TOKEN_USER.
  if (size == 0 || !::GetTokenInformation(token, ::TokenUser, buffer.data(), size, &size)) buffer.clear();
  ::CloseHandle(token);
  // The SID pointer inside leads into this same buffer; a moved vector keeps its storage, so the
  // pointer stays valid.
  return buffer;
}

// The result points into `tokenUser`, which must outlive it and stay unchanged.
PSID UserSid(std::vector<unsigned char>& tokenUser) {
  return tokenUser.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
}

class WindowsEventLog final : public SystemLog {
 public:
  WindowsEventLog(std::string_view source, const EventLogCalls& calls)
      : calls_(calls), handle_(calls_.registerSource(nullptr, WideFromUtf8(source).c_str())), user_(ProcessUser()) {}
  ~WindowsEventLog() override {
    if (handle_ != nullptr) calls_.deregister(handle_);
  }
  // A copy would deregister the same handle twice.
  WindowsEventLog(const WindowsEventLog&) = delete;
  WindowsEventLog& operator=(const WindowsEventLog&) = delete;

  bool Write(LogLevel level, LogEvent event, std::string_view utf8) override {
    if (handle_ == nullptr) return false;
    // Levels other than Error and Warning are written as information.
    const WORD type = level == LogLevel::Error     ? EVENTLOG_ERROR_TYPE
                      : level == LogLevel::Warning ? EVENTLOG_WARNING_TYPE
                                                   : EVENTLOG_INFORMATION_TYPE;
    const std::wstring text = WideFromUtf8(VisibleText(utf8));
    // Only borrows the pointer: `text` must live until the report call returns.
    LPCWSTR strings[] = {text.c_str()};
    return calls_.report(handle_, type, 0, static_cast<DWORD>(event), UserSid(user_), 1, 0, strings, nullptr) != FALSE;
  }

 private:
  // A copy, since OpenSystemLog passes a temporary; declared before `handle_`, whose initializer
  // calls through it.
  EventLogCalls calls_;
  HANDLE handle_;
  std::vector<unsigned char> user_;
};

}  // namespace

std::unique_ptr<SystemLog> OpenEventLog(std::string_view source, const EventLogCalls& calls) {
  return std::make_unique<WindowsEventLog>(source, calls);
}

// The empty braces keep the default members, the system's own calls.
std::unique_ptr<SystemLog> OpenSystemLog(std::string_view identifier) { return OpenEventLog(identifier, {}); }
