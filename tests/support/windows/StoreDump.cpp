// Every key of the root's registry branch, depth first, with its last write time (which any
// write into the key changes), and every value with its type and bytes.
#include "StoreDump.h"

#include <windows.h>

#include <cstdio>

#include "platform/windows/WideText.h"
#include "platform/windows/WindowsPlatform.h"

namespace {

// Two digits a byte with no separator: bytes 0A and FF give "0AFF". The buffer's third character
// holds the null snprintf writes.
std::string Hex(const BYTE* data, DWORD size) {
  std::string hex;
  char digits[3];
  for (DWORD i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", data[i]);
    hex += digits;
  }
  return hex;
}

// Appends this key's line, then its values, then calls itself for each subkey it can open, with
// the path extended by the subkey's name. The caller keeps ownership of the key.
void DumpKey(HKEY key, const std::wstring& path, std::string& dump) {
  DWORD subkeys = 0, values = 0, maxKey = 0, maxValue = 0, maxData = 0;
  FILETIME written{};
  if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &maxKey, nullptr, &values, &maxValue, &maxData,
                         nullptr, &written) != ERROR_SUCCESS) {
    dump += "(unreadable)\n";
    return;
  }
  dump += Narrow(path).value_or("?") + " written " + std::to_string(written.dwHighDateTime) + ":" +
          std::to_string(written.dwLowDateTime) + "\n";
  for (DWORD i = 0; i < values; ++i) {
    // The reported maximum leaves out the terminating null, hence one more. The buffers and
    // lengths are set up anew for each value because the call overwrites the lengths with the
    // actual sizes.
    std::wstring name(maxValue + 1, L'\0');
    std::basic_string<BYTE> data(maxData + 1, 0);
    DWORD nameLength = maxValue + 1, type = 0, size = maxData + 1;
    if (::RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
      dump += "  (value unreadable)\n";
      continue;
    }
    // An empty name is the key's default value. The type is printed as its number, so a REG_DWORD
    // of 1 ends in "4:01000000", low byte first.
    dump += "  " + Narrow(name.substr(0, nameLength)).value_or("?") + " " + std::to_string(type) + ":" +
            Hex(data.data(), size) + "\n";
  }
  for (DWORD i = 0; i < subkeys; ++i) {
    std::wstring name(maxKey + 1, L'\0');
    DWORD nameLength = maxKey + 1;
    if (::RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      continue;
    }
    name.resize(nameLength);
    HKEY child = nullptr;
    if (::RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &child) == ERROR_SUCCESS) {
      DumpKey(child, path + L"\\" + name, dump);
      ::RegCloseKey(child);
    }
  }
}

}  // namespace

std::string StoreDump(const MachineRoot& root) {
  const std::wstring branch = Wide(StoreBranch(root));
  HKEY key = nullptr;
  // A branch that cannot be opened for whatever reason gives this fixed text, so comparing two
  // dumps still works.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, branch.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no store)";
  std::string dump;
  DumpKey(key, L"HKLM\\" + branch, dump);
  ::RegCloseKey(key);
  return dump;
}
