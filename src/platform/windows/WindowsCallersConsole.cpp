// Part of the window program alone (chosen in CMake): a window program of Windows has no console,
// and what it writes goes nowhere unless its caller redirected it. Asked for --help or --version
// from a console, it answers there: before main() its standard output and error are given the
// caller's console, where they lead nowhere.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

bool AsksOnlyForAnAnswer() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return false;
  bool asks = false;
  for (int i = 1; i < count; ++i) {
    if (std::wcscmp(words[i], L"--help") == 0 || std::wcscmp(words[i], L"--version") == 0) asks = true;
  }
  LocalFree(words);
  return asks;
}

bool LeadsNowhere(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

struct CallersConsole {
  CallersConsole() {
    if (!AsksOnlyForAnAnswer() || !(LeadsNowhere(STD_OUTPUT_HANDLE) || LeadsNowhere(STD_ERROR_HANDLE))) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::FILE* reopened = nullptr;
    if (LeadsNowhere(STD_OUTPUT_HANDLE) || _fileno(stdout) < 0) reopened = std::freopen("CONOUT$", "w", stdout);
    if (LeadsNowhere(STD_ERROR_HANDLE) || _fileno(stderr) < 0) reopened = std::freopen("CONOUT$", "w", stderr);
    static_cast<void>(reopened);
  }
};

const CallersConsole callersConsole;

}  // namespace
