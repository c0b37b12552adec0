// The session of a window program on a POSIX desktop (X11 or Wayland).
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/Cp1251.h"
#include "platform/DesktopSession.h"

namespace fs = std::filesystem;

namespace {

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// A runtime folder as the toolkit accepts it: this user's alone.
bool UsableRuntimeDir(const fs::path& dir) {
  struct stat info {};
  return ::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 0777) == 0700;
}

}  // namespace

void PrepareDesktopSession() {
  // libdbus takes "disabled:" for no bus at all: it neither connects nor autolaunches one.
  if (!Named("DBUS_SESSION_BUS_ADDRESS")) ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  if (Named("XDG_RUNTIME_DIR")) return;
  const std::string uid = std::to_string(::geteuid());
  const fs::path own = fs::path("/run/user") / uid;
  const fs::path temporary =
      (Named("TMPDIR") ? fs::path(std::getenv("TMPDIR")) : fs::path("/tmp")) / ("runtime-" + uid);
  for (const fs::path& dir : {own, temporary}) {
    if (dir == temporary) ::mkdir(dir.c_str(), 0700);  // a folder someone else made there is not taken
    if (UsableRuntimeDir(dir)) {
      ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
      return;
    }
  }
}

DesktopFontsLoad::DesktopFontsLoad() {
  // The configuration files and the font cache, as the toolkit's font database reads them first
  // (FcInit once done returns at once). Without a thread the toolkit reads them itself.
  try {
    reader_ = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
  }
}

DesktopFontsLoad::~DesktopFontsLoad() { Wait(); }

void DesktopFontsLoad::Wait() {
  if (reader_.joinable()) reader_.join();
}

std::optional<std::string> NoDisplayMessage() {
  // A platform chosen by name (offscreen, vnc, ...) needs no display.
  if (Named("QT_QPA_PLATFORM") || Named("DISPLAY") || Named("WAYLAND_DISPLAY")) return std::nullopt;
  return Ansi(
      "Нет графического дисплея (не заданы DISPLAY и WAYLAND_DISPLAY): окно программы открыть негде.\r\n"
      "Запустите программу в графическом сеансе, из меню или командой pkexec TarvexWebConfig;\r\n"
      "из терминала настраивает varnelctl (man varnelctl).");
}
