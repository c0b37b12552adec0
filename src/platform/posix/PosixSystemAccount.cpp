#include "platform/SystemAccount.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/Cp1251.h"

namespace {

// The name of the account of that id, or the id itself when the system knows no name for it.
std::string UserName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

std::string Ansi1251(std::string_view utf8) {
  if (auto text = cp1251::FromUtf8(utf8)) return *text;
  std::string text;
  for (const char c : utf8) text += static_cast<unsigned char>(c) < 0x80 ? c : '?';
  return text;
}

}  // namespace

std::string SystemAccountName() {
  std::string name = UserName(::geteuid());
  // Set by sudo and pkexec for the program they start: who asked for it.
  if (const char* sudo = std::getenv("SUDO_USER"); sudo != nullptr && *sudo != '\0' && name != sudo) {
    name += std::string(" (sudo: ") + sudo + ")";
  } else if (const char* pkexec = std::getenv("PKEXEC_UID"); pkexec != nullptr && *pkexec != '\0') {
    char* end = nullptr;
    const unsigned long uid = std::strtoul(pkexec, &end, 10);
    if (end != pkexec && *end == '\0') {
      const std::string by = UserName(static_cast<uid_t>(uid));
      if (by != name) name += " (pkexec: " + by + ")";
    }
  }
  return Ansi1251(name);
}
