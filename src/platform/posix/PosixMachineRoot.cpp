// The machine root on a POSIX system: Windows paths mapped under one host directory, files
// written, read and deleted with the system's calls (never through a symbolic link in the
// file's place), and the effective user's rights.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/MachineRoot.h"
#include "platform/SystemWords.h"
#include "platform/posix/HostFiles.h"

namespace fs = std::filesystem;

namespace {

// AT_EACCESS tests the effective user and group; without it the answer would be for the real ones.
bool WritableByEffectiveUser(const fs::path& place) {
  return ::faccessat(AT_FDCWD, place.c_str(), W_OK, AT_EACCESS) == 0;
}

// Owns one descriptor and closes it when the scope ends, so the early returns below need no
// cleanup; -1 stands for none. It cannot be copied, because two owners would close the same number
// twice.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Get() const { return fd_; }
  // Hands the descriptor to the caller and leaves -1 behind, so the destructor closes nothing.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string LinkOnTheWay() { return Ansi("На пути к файлу символическая ссылка"); }
std::string LinkInPlace() { return Ansi("На этом месте символическая ссылка"); }
std::string NotAFile() { return Ansi("На этом месте не обычный файл"); }

// The folder that holds the file, reached from the root's folder one part at a time without
// following a link; its descriptor, or -1 with the reason. `last` is the file's own name.
int OpenParentFolder(const MachineRoot& root, std::string_view windowsPath, std::string& last, std::string& failure) {
  // Worked out on the text alone, without touching the disk: "C:\VIRE\a.txt" becomes drive_c, VIRE
  // and a.txt, of which the first two are opened as folders and the third goes to `last`.
  const fs::path relative = root.HostPath(windowsPath).lexically_relative(root.Dir());
  std::vector<std::string> parts;
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    // O_NOFOLLOW does not stop "..", which could climb out of the root's folder, so such a path is
    // refused before anything is opened.
    if (name == "..") {
      failure = SystemErrorText(EACCES);
      return -1;
    }
    parts.push_back(name);
  }
  // The path named the root's folder itself, which leaves no file name to return.
  if (parts.empty()) {
    failure = NotAFile();
    return -1;
  }
  last = parts.back();
  parts.pop_back();
  // Opened without O_NOFOLLOW: the root's folder may itself be reached through a link, and the ban
  // on links starts with the parts below it.
  Descriptor folder(::open(root.Dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) {
    failure = SystemErrorText(errno);
    return -1;
  }
  for (const std::string& part : parts) {
    const int next = ::openat(folder.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // Saved first, since fstatat may overwrite errno. The extra look is there because the error
      // of openat alone need not tell a link from another thing that is not a folder.
      const int error = errno;
      struct stat status {};
      const bool link =
          ::fstatat(folder.Get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
      failure = link ? LinkOnTheWay() : SystemErrorText(error);
      return -1;
    }
    // The previous folder had to stay open until here, as the next one was opened relative to it.
    folder.Reset(next);
  }
  return folder.Release();
}

}  // namespace

int OpenMachineFile(const MachineRoot& root, std::string_view windowsPath, bool write, std::string& failure) {
  std::string name;
  const Descriptor folder(OpenParentFolder(root, windowsPath, name, failure));
  if (folder.Get() < 0) return -1;
  // Without waiting for a FIFO's other end; emptied only once it is known to be a regular file.
  const int flags = (write ? O_WRONLY | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  Descriptor file(::openat(folder.Get(), name.c_str(), flags, 0644));
  if (file.Get() < 0) {
    const int error = errno;
    // ELOOP is how O_NOFOLLOW reports a link as the last part; ENXIO is what a non-blocking open
    // for writing gets from a FIFO without a reader.
    failure = error == ELOOP ? LinkInPlace() : error == ENXIO ? NotAFile() : SystemErrorText(error);
    return -1;
  }
  struct stat status {};
  // Asks about the open descriptor, not the path, so the answer holds for the very file that is
  // used afterwards.
  if (::fstat(file.Get(), &status) != 0) {
    failure = SystemErrorText(errno);
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    failure = NotAFile();
    return -1;
  }
  if (write && ::ftruncate(file.Get(), 0) != 0) {
    failure = SystemErrorText(errno);
    return -1;
  }
  // Reads and writes of a regular file wait as usual.
  ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
  return file.Release();
}

MachineRoot MachineRoot::FromEnvironment() {
  const char* root = std::getenv("VARNEL_ROOT");
  return MachineRoot(root != nullptr && *root != '\0' ? fs::path(root) : fs::path("/var/lib/varnel"));
}

std::string MachineRoot::EnvironmentPlaceText() { return "в корне машины ($VARNEL_ROOT, иначе /var/lib/varnel)"; }

// Maps by text only, so the place need not exist: "C:\VIRE\Tarvex" becomes drive_c/VIRE/Tarvex
// under the root. Separators are replaced after the conversion to UTF-8, where no byte of a longer
// character can equal a backslash.
fs::path MachineRoot::HostPath(std::string_view windowsPath) const {
  std::string path = cp1251::ToUtf8(windowsPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  fs::path place = dir_;
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    // Setting bit 0x20 lowers an ASCII letter ('C' 0x43 becomes 'c' 0x63), so "C:" and "c:" lead
    // to the same folder.
    const char drive = static_cast<char>(rest[0] | 0x20);
    place /= std::string("drive_") + drive;
    rest.remove_prefix(2);
  }
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // The leading slashes had to go first: appending an absolute path with /= would replace the root
  // instead of extending it.
  if (!rest.empty()) place /= fs::path(std::string(rest));
  return place;
}

void MachineRoot::WriteFile(std::string_view windowsPath, std::string_view bytes) const {
  std::string failure;
  const int fd = OpenMachineFile(*this, windowsPath, /*write=*/true, failure);
  if (fd < 0) throw AppError(FormatText("Cannot create file \"%s\". ", ShownPath(*this, windowsPath)) + failure);
  int error = 0;
  {
    std::size_t done = 0;
    while (done < bytes.size() && error == 0) {
      // One call may take only part of the bytes, so `done` carries the position on; after EINTR
      // it is unchanged and the same part is tried again.
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno != EINTR) error = errno;
      if (n > 0) done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its error counts too, unless an
    // earlier one is already kept.
    if (::close(fd) != 0 && error == 0) error = errno;
  }
  if (error != 0) {
    throw AppError(FormatText("Cannot create file \"%s\". ", ShownPath(*this, windowsPath)) + SystemErrorText(error));
  }
}

// A missing file, a refused place and a failed read all give nothing; an empty file gives an empty
// string.
std::optional<std::string> MachineRoot::ReadFile(std::string_view windowsPath) const {
  std::string failure;
  const int fd = OpenMachineFile(*this, windowsPath, /*write=*/false, failure);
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
  if (failed) return std::nullopt;
  return bytes;
}

bool MachineRoot::DeleteFile(std::string_view windowsPath) const {
  std::string name, failure;
  const Descriptor folder(OpenParentFolder(*this, windowsPath, name, failure));
  // unlinkat removes a link itself, not its target, and without AT_REMOVEDIR it refuses a folder.
  return folder.Get() >= 0 && ::unlinkat(folder.Get(), name.c_str(), 0) == 0;
}

// An existing store needs both its file and its folder writable. Otherwise the nearest existing
// folder above decides, since the missing ones would have to be created in it.
bool HasAdminRights(const MachineRoot& root) {
  const fs::path store = root.StoreFile();
  std::error_code ec;
  if (fs::exists(store, ec)) {
    return WritableByEffectiveUser(store) && WritableByEffectiveUser(store.parent_path());
  }
  fs::path folder = store.parent_path();
  while (!folder.empty() && !fs::exists(folder, ec)) {
    // The file system's root is its own parent; without this test the climb would not end.
    if (folder == folder.parent_path()) return false;
    folder = folder.parent_path();
  }
  // A relative path runs out of parts ("data/x", "data", then empty), which means the current
  // folder.
  if (folder.empty()) folder = ".";
  return fs::is_directory(folder, ec) && WritableByEffectiveUser(folder);
}

std::string GetWindowsDir() { return "C:\\WINDOWS\\"; }
