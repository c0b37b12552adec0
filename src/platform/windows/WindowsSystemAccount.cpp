/*
 * Asks Windows for the current user's name and narrows it; when narrowing fails, each non-ASCII
 * unit becomes "?", as does an unreadable name.
 */
#include <windows.h>

#include <string>

#include "platform/SystemAccount.h"
#include "platform/windows/WideText.h"

std::string SystemAccountName() {
  wchar_t name[257] = {};
  DWORD size = static_cast<DWORD>(std::size(name));
  if (!GetUserNameW(name, &size)) return "?";
  const std::wstring text(name);
  if (auto ansi = Narrow(text)) return *ansi;
  std::string fallback;
  for (const wchar_t c : text) fallback += c < 0x80 ? static_cast<char>(c) : '?';
  return fallback;
}
