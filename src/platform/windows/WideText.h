// Text between the program's code page 1251 and the wide (UTF-16) calls of Win32. The program
// converts with its own table, so nothing depends on the machine's ANSI code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/Cp1251.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 units");

inline std::wstring Wide(std::string_view ansi) {
  const std::u16string text = cp1251::ToUtf16(ansi);
  return std::wstring(text.begin(), text.end());
}

// The code page 1251 bytes of a wide text, or nothing when the page cannot hold all of it.
inline std::optional<std::string> Narrow(std::wstring_view text) {
  return cp1251::FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}
