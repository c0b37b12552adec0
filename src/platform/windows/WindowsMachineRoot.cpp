// The machine root on Windows. Without a root (the program as installed) Windows paths are the
// machine's own paths and the store is HKEY_LOCAL_MACHINE itself. A root (VARNEL_ROOT, or a
// test's folder) keeps both apart from the machine's: its drives are folders "drive_<letter>"
// below it, as on other systems, and its store is a branch of the registry of its own
// (see WindowsPlatform.cpp).
#include "platform/MachineRoot.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#undef DeleteFile

#include <algorithm>
#include <cstdlib>

#include "common/AppError.h"
#include "platform/windows/SystemReason.h"
#include "platform/windows/WideText.h"

namespace fs = std::filesystem;

MachineRoot MachineRoot::FromEnvironment() {
  const wchar_t* root = ::_wgetenv(L"VARNEL_ROOT");
  return MachineRoot(root != nullptr && *root != L'\0' ? fs::path(root) : fs::path());
}

std::string MachineRoot::EnvironmentPlaceText() {
  return "в реестре (HKEY_LOCAL_MACHINE) и на диске C: (с VARNEL_ROOT — в ветви реестра и папке этого корня)";
}

fs::path MachineRoot::HostPath(std::string_view windowsPath) const {
  const std::wstring path = Wide(windowsPath);
  if (dir_.empty()) return fs::path(path);
  std::wstring_view rest = path;
  fs::path place = dir_;
  if (rest.size() >= 2 && rest[1] == L':' &&
      ((rest[0] >= L'A' && rest[0] <= L'Z') || (rest[0] >= L'a' && rest[0] <= L'z'))) {
    place /= std::wstring(L"drive_") + static_cast<wchar_t>(rest[0] | 0x20);
    rest.remove_prefix(2);
  }
  while (!rest.empty() && (rest.front() == L'\\' || rest.front() == L'/')) rest.remove_prefix(1);
  if (!rest.empty()) place /= fs::path(std::wstring(rest));
  return place;
}

// The file is opened itself when a reparse point (a symbolic link, a junction) stands in its
// place, and such a place, or a folder, is refused before anything is written or cut off.
void MachineRoot::WriteFile(std::string_view windowsPath, std::string_view bytes) const {
  const HANDLE file = ::CreateFileW(HostPath(windowsPath).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  DWORD error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
  if (file != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
      error = ::GetLastError();
    } else if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      error = ERROR_CANT_ACCESS_FILE;
    } else if (!::SetEndOfFile(file)) {
      error = ::GetLastError();
    }
    std::size_t done = 0;
    while (done < bytes.size() && error == 0) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
      if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) error = ::GetLastError();
      done += written;
    }
    if (!::CloseHandle(file) && error == 0) error = ::GetLastError();
  }
  if (error != 0) {
    throw AppError(FormatText("Cannot create file \"%s\". ", windowsPath) + SystemReason(error));
  }
}

// A reparse point (a symbolic link) in the file's place is opened itself, not followed, and
// reads as nothing.
std::optional<std::string> MachineRoot::ReadFile(std::string_view windowsPath) const {
  const HANDLE file = ::CreateFileW(HostPath(windowsPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  bool failed = !::GetFileInformationByHandle(file, &info) ||
                (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0;
  std::string bytes;
  char buffer[4096];
  while (!failed) {
    DWORD read = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
      failed = true;
    } else if (read == 0) {
      break;
    } else {
      bytes.append(buffer, read);
    }
  }
  ::CloseHandle(file);
  if (failed) return std::nullopt;
  return bytes;
}

bool MachineRoot::DeleteFile(std::string_view windowsPath) const {
  return ::DeleteFileW(HostPath(windowsPath).c_str()) != 0;
}

// Whether this process may change machine-wide settings: it may open "SYSTEM\CurrentControlSet"
// with full access, which on Windows Vista and later only an elevated administrator may.
bool HasAdminRights(const MachineRoot&) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    return false;
  }
  ::RegCloseKey(key);
  return true;
}

std::string GetWindowsDir() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH);
  std::string dir = length > 0 && length <= MAX_PATH ? Narrow(std::wstring_view(buffer, length)).value_or("") : "";
  if (dir.empty()) dir = "C:\\WINDOWS";
  if (dir.back() != '\\') dir += '\\';
  return dir;
}
