// A POSIX system's words: administrator rights are root's, got through pkexec for the window
// and sudo for the command line; a store on a file system mounted read-only is named as such;
// files are shown at their host places under the machine root.
#include <sys/statvfs.h>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/SystemWords.h"

namespace fs = std::filesystem;

namespace {

// A host path in code page 1251 (as it is when the page cannot hold it).
std::string Shown(const fs::path& place) { return cp1251::FromUtf8(place.string()).value_or(place.string()); }

// The store file, or before it exists the nearest existing folder on its path.
fs::path NearestExisting(const fs::path& file) {
  std::error_code ec;
  fs::path place = file;
  while (!place.empty() && !fs::exists(place, ec)) {
    if (place == place.parent_path()) break;
    place = place.parent_path();
  }
  return place;
}

bool OnReadOnlyFileSystem(const fs::path& place) {
  struct statvfs info {};
  return ::statvfs(place.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

}  // namespace

std::optional<std::string> NoRightsMessageOfSystem(const MachineRoot& root, RightsAsker asker) {
  const fs::path store = root.StoreFile();
  if (OnReadOnlyFileSystem(NearestExisting(store))) {
    return FormatText(Ansi("Хранилище параметров \"%s\" находится на файловой системе, доступной только для "
                           "чтения:\r\nизменить параметры нельзя"),
                      Shown(store));
  }
  const std::string needed =
      FormatText(Ansi("Для запуска программы необходимы права администратора (root):\r\nзапись в хранилище "
                      "параметров \"%s\".\r\n"),
                 Shown(store));
  if (asker == RightsAsker::Window)
    return needed + Ansi("Запустите программу из меню или командой pkexec TarvexWebConfig");
  return needed + Ansi("Запустите команду от имени администратора: sudo varnelctl …");
}

std::string ShownPath(const MachineRoot& root, std::string_view windowsPath) {
  return Shown(root.HostPath(windowsPath));
}
