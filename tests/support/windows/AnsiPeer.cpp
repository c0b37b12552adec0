// A program of the server's kind: it reads and writes the registry through the ANSI calls and
// knows nothing of the store's journal, its order records or its sibling keys. Tests use it to
// see what the server sees. Keys are paths below HKEY_LOCAL_MACHINE; names and data are given
// and shown as hexadecimal bytes, so that they pass any code page unchanged.
//
//   ansi_peer write KEY NAME DATA        a REG_SZ value (DATA without its zero)
//   ansi_peer list KEY                   NAME=DATA per REG_SZ value, by name
//   ansi_peer get-acl KEY                the key's access list in the security descriptor language
//   ansi_peer set-acl KEY SDDL
//   ansi_peer view USERS INFO            one view of the accounts (below)
//   ansi_peer acp                        the machine's ANSI code page
//   ansi_peer poll USERS INFO STOPFILE   views, as fast as it can, until STOPFILE exists; then
//                                        each kind of view with its count
//   ansi_peer hold USERS INFO KEY N      one view by a slow reader: it opens both keys, reads value
//                                        after value (USERS first), and before value N of KEY
//                                        ("users" or "info") prints "paused" and waits for a line
//                                        on its input; then it reads on and prints its view
//
// A view reads the accounts key (every value) and then the details key, each through its own
// open and enumeration, as a reader that polls them would. It is
//   "<users> <details>"   users:   "missing", or "<hash>:<count>" of the accounts' names and data
//                         details: "missing", "complete" (every account has its five
//                                  "$Type" "$Addr" "$FIO" "$Reps" "$Enab"), or "incomplete"
// A view whose reading was cut short by the key's deletion is "interrupted".
#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

std::string Unhex(const char* hex) {
  std::string bytes;
  for (std::size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
    const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    bytes += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
  }
  return bytes;
}

struct Value {
  std::string name;
  DWORD type = 0;
  std::string data;
};

// Every value of an open key through the ANSI calls, one after the other; before value
// `pauseAt` it calls `pause`. False when its reading failed (the key was deleted under it).
bool ReadValues(HKEY key, std::vector<Value>& values, DWORD pauseAt = MAXDWORD, void (*pause)() = nullptr) {
  values.clear();
  std::vector<char> name(16384);
  std::vector<BYTE> data(65536);
  for (DWORD i = 0;; ++i) {
    if (i == pauseAt && pause != nullptr) pause();
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LONG rc = ::RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) return true;
    if (rc != ERROR_SUCCESS) return false;
    values.push_back(Value{std::string(name.data(), nameSize), type,
                           std::string(reinterpret_cast<const char*>(data.data()), dataSize)});
  }
}

// Opens the key to read it; nothing when it is missing (`missing`) or cannot be opened.
HKEY OpenKey(const std::string& path, bool& missing) {
  missing = false;
  HKEY key = nullptr;
  const LONG opened = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
  missing = opened == ERROR_FILE_NOT_FOUND;
  return opened == ERROR_SUCCESS ? key : nullptr;
}

// Every value of the key through the ANSI calls; false when the key is missing (`missing`) or
// its reading failed.
bool ReadKey(const std::string& path, std::vector<Value>& values, bool& missing) {
  values.clear();
  HKEY key = OpenKey(path, missing);
  if (key == nullptr) return false;
  const bool whole = ReadValues(key, values);
  ::RegCloseKey(key);
  return whole;
}

std::string Upper(std::string text) {
  if (!text.empty()) ::CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::string ViewOf(std::vector<Value>& users, bool usersMissing, const std::vector<Value>& info, bool infoMissing) {
  std::string view;
  if (usersMissing) {
    view = "missing";
  } else {
    std::sort(users.begin(), users.end(), [](const Value& a, const Value& b) { return a.name < b.name; });
    unsigned long long hash = 1469598103934665603ull;  // FNV-1a over names and data
    for (const Value& v : users) {
      for (const std::string* part : {&v.name, &v.data}) {
        for (const unsigned char c : *part) hash = (hash ^ c) * 1099511628211ull;
        hash = (hash ^ 0xFF) * 1099511628211ull;
      }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%016llx:%zu", hash, users.size());
    view = text;
  }
  if (infoMissing) return view + " missing";
  std::set<std::string> details;
  for (const Value& v : info) details.insert(Upper(v.name));
  for (const Value& v : users) {
    for (const char* field : {"$TYPE", "$ADDR", "$FIO", "$REPS", "$ENAB"}) {
      if (!details.contains(Upper(v.name) + field)) return view + " incomplete";
    }
  }
  return view + " complete";
}

std::string View(const std::string& usersPath, const std::string& infoPath) {
  std::vector<Value> users, info;
  bool usersMissing = false, infoMissing = false;
  const bool usersRead = ReadKey(usersPath, users, usersMissing);
  if (!usersRead && !usersMissing) return "interrupted";
  const bool infoRead = ReadKey(infoPath, info, infoMissing);
  if (!infoRead && !infoMissing) return "interrupted";
  return ViewOf(users, usersMissing, info, infoMissing);
}

void WaitForLine() {
  std::printf("paused\n");
  std::fflush(stdout);
  char line[64];
  std::fgets(line, sizeof line, stdin);
}

// One view by a reader that holds both keys open from the start and takes its time.
int Hold(const char* usersPath, const char* infoPath, const std::string& where, DWORD at) {
  bool usersMissing = false, infoMissing = false;
  HKEY users = OpenKey(usersPath, usersMissing);
  HKEY info = OpenKey(infoPath, infoMissing);
  std::vector<Value> usersValues, infoValues;
  bool whole = true;
  if (users != nullptr) whole = ReadValues(users, usersValues, where == "users" ? at : MAXDWORD, WaitForLine);
  if (whole && info != nullptr) whole = ReadValues(info, infoValues, where == "info" ? at : MAXDWORD, WaitForLine);
  if (users != nullptr) ::RegCloseKey(users);
  if (info != nullptr) ::RegCloseKey(info);
  std::printf("%s\n", whole ? ViewOf(usersValues, usersMissing, infoValues, infoMissing).c_str() : "interrupted");
  return 0;
}

int Write(const char* path, const char* name, const char* data) {
  HKEY key = nullptr;
  if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return 1;
  }
  const std::string bytes = Unhex(data);
  const LONG rc = ::RegSetValueExA(key, Unhex(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.c_str()),
                                   static_cast<DWORD>(bytes.size() + 1));
  ::RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 0 : 1;
}

int List(const char* path) {
  std::vector<Value> values;
  bool missing = false;
  if (!ReadKey(path, values, missing)) return 1;
  std::sort(values.begin(), values.end(), [](const Value& a, const Value& b) { return a.name < b.name; });
  for (const Value& v : values) {
    if (v.type != REG_SZ) continue;
    std::string text = v.data;
    if (!text.empty() && text.back() == '\0') text.pop_back();
    std::printf("%s=%s\n", Hex(v.name).c_str(), Hex(text).c_str());
  }
  return 0;
}

int GetAcl(const char* path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
  std::vector<BYTE> descriptor(65536);
  DWORD size = static_cast<DWORD>(descriptor.size());
  const LONG rc = ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size);
  ::RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return 1;
  char* text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return 1;
  }
  std::printf("%s\n", text);
  ::LocalFree(text);
  return 0;
}

int SetAcl(const char* path, const char* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return 1;
  HKEY key = nullptr;
  LONG rc = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key);
  if (rc == ERROR_SUCCESS) {
    rc = ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
    ::RegCloseKey(key);
  }
  ::LocalFree(descriptor);
  return rc == ERROR_SUCCESS ? 0 : 1;
}

int Poll(const char* users, const char* info, const char* stopFile) {
  std::map<std::string, long> views;
  while (::GetFileAttributesA(stopFile) == INVALID_FILE_ATTRIBUTES) {
    ++views[View(users, info)];
    ::Sleep(1);
  }
  for (const auto& [view, count] : views) std::printf("%s %ld\n", view.c_str(), count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "acp") {
    std::printf("%u\n", ::GetACP());
    return 0;
  }
  if (command == "write" && argc == 5) return Write(argv[2], argv[3], argv[4]);
  if (command == "list" && argc == 3) return List(argv[2]);
  if (command == "get-acl" && argc == 3) return GetAcl(argv[2]);
  if (command == "set-acl" && argc == 4) return SetAcl(argv[2], argv[3]);
  if (command == "view" && argc == 4) {
    std::printf("%s\n", View(argv[2], argv[3]).c_str());
    return 0;
  }
  if (command == "poll" && argc == 5) return Poll(argv[2], argv[3], argv[4]);
  if (command == "hold" && argc == 6) return Hold(argv[2], argv[3], argv[4], std::strtoul(argv[5], nullptr, 10));
  std::fprintf(stderr, "usage: ansi_peer write|list|get-acl|set-acl|view|poll|hold ...\n");
  return 2;
}
