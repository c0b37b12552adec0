// The file calls of a POSIX system below MachineRoot and the store.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/posix/HostFiles.h"

std::optional<std::string> CreateOwnerOnlyFile(const std::filesystem::path& file) {
  // O_EXCL makes the check and the creation one step, so an existing file is neither opened nor
  // emptied; EEXIST then counts as success.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? std::nullopt : std::optional(SystemErrorText(errno));
  // The umask may have taken the owner's rights away.
  const int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
  ::close(fd);
  if (error != 0) return SystemErrorText(error);
  return std::nullopt;
}

std::optional<std::string> CheckRegularFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) return Ansi("на этом месте символическая ссылка");
  if (fd < 0) return SystemErrorText(errno);
  // Asks about the open descriptor, so the answer holds for what was opened even if the path
  // changes meanwhile.
  struct stat st {};
  const int error = ::fstat(fd, &st) == 0 ? 0 : errno;
  ::close(fd);
  if (error != 0) return SystemErrorText(error);
  if (!S_ISREG(st.st_mode)) return Ansi("на этом месте не файл");
  return std::nullopt;
}

void CreateOwnerOnlyFolders(const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.empty() || std::filesystem::exists(dir, ec)) return;
  // Parents come first: with only /a present, /a/b/c makes /a/b and then /a/b/c. The root is its
  // own parent, which ends the recursion.
  if (dir.parent_path() != dir) CreateOwnerOnlyFolders(dir.parent_path());
  // The mode is set only on a folder this call made.
  if (::mkdir(dir.c_str(), 0700) == 0) ::chmod(dir.c_str(), 0700);
}
