// The system's text for a Win32 error code, in code page 1251, for the program's messages.
#pragma once

#include <windows.h>

#include <string>

#include "platform/windows/WideText.h"

// Falls back to the bare number, such as "error 5", when the system has no text for the code or
// code page 1251 cannot hold it.
inline std::string SystemReason(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason(text != nullptr ? text : L"", length);
  if (text != nullptr) ::LocalFree(text);
  // System messages usually end in a line break, which would otherwise be carried into the message
  // the reason is appended to.
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' ')) {
    reason.pop_back();
  }
  if (reason.empty()) return "error " + std::to_string(error);
  return Narrow(reason).value_or("error " + std::to_string(error));
}
