// The machine root on a POSIX system: Windows paths mapped under one host directory, files
// written, read and deleted with the system's calls (never through a symbolic link in the
// file's place), and the effective user's rights.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/MachineRoot.h"
#include "platform/SystemWords.h"

namespace fs = std::filesystem;

namespace {

// Tests against the effective ids, where plain access() would use the real ones; the two differ in
// a set-user-ID process.
bool WritableByEffectiveUser(const fs::path& place) {
  return ::faccessat(AT_FDCWD, place.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

MachineRoot MachineRoot::FromEnvironment() {
  const char* root = std::getenv("VARNEL_ROOT");
  // A variable that is set but empty counts as unset.
  return MachineRoot(root != nullptr && *root != '\0' ? fs::path(root) : fs::path("/var/lib/varnel"));
}

std::string MachineRoot::EnvironmentPlaceText() { return "в корне машины ($VARNEL_ROOT, иначе /var/lib/varnel)"; }

// Maps C:\WINDOWS\a.ini to drive_c/WINDOWS/a.ini under dir_. Only the drive letter is lowercased;
// the rest keeps its case, which matters on a case-sensitive host. An empty path gives dir_
// itself.
fs::path MachineRoot::HostPath(std::string_view windowsPath) const {
  std::string path = cp1251::ToUtf8(windowsPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  fs::path place = dir_;
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    const char drive = static_cast<char>(rest[0] | 0x20);
    place /= std::string("drive_") + drive;
    rest.remove_prefix(2);
  }
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // The leading slashes had to go first: appending an absolute path with /= would replace place
  // and so drop the root.
  if (!rest.empty()) place /= fs::path(std::string(rest));
  return place;
}

void MachineRoot::WriteFile(std::string_view windowsPath, std::string_view bytes) const {
  const fs::path place = HostPath(windowsPath);
  const int fd = ::open(place.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    std::size_t done = 0;
    while (done < bytes.size() && error == 0) {
      // One call may take only part of the bytes, so done marks where the next resumes; after
      // EINTR the same piece is tried again.
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno != EINTR) error = errno;
      if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
  }
  if (error != 0) {
    throw AppError(FormatText("Cannot create file \"%s\". ", ShownPath(*this, windowsPath)) + SystemErrorText(error));
  }
}

std::optional<std::string> MachineRoot::ReadFile(std::string_view windowsPath) const {
  const int fd = ::open(HostPath(windowsPath).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  bool failed = false;
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      failed = true;
      break;
    }
  }
  ::close(fd);
  // A read that broke off midway gives nothing rather than partial content, the same result as a
  // file that could not be opened.
  if (failed) return std::nullopt;
  return bytes;
}

bool MachineRoot::DeleteFile(std::string_view windowsPath) const {
  return ::unlink(HostPath(windowsPath).c_str()) == 0;
}

bool HasAdminRights(const MachineRoot& root) {
  const fs::path store = root.StoreFile();
  std::error_code ec;
  if (fs::exists(store, ec)) {
    // SQLite creates its journal beside the database, so a writable file in a read-only folder is
    // not enough.
    return WritableByEffectiveUser(store) && WritableByEffectiveUser(store.parent_path());
  }
  fs::path folder = store.parent_path();
  // Before the store exists, the right to create it is judged by the nearest existing ancestor.
  while (!folder.empty() && !fs::exists(folder, ec)) {
    // The top directory is its own parent, so without this check the climb would not end.
    if (folder == folder.parent_path()) return false;
    folder = folder.parent_path();
  }
  // A relative path can climb to nothing, which means the current directory.
  if (folder.empty()) folder = ".";
  return fs::is_directory(folder, ec) && WritableByEffectiveUser(folder);
}

std::string GetWindowsDir() { return "C:\\WINDOWS\\"; }
