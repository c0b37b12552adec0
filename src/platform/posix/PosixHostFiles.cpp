// The file calls of a POSIX system below MachineRoot and the store.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/AppError.h"
#include "platform/HostFiles.h"

std::optional<std::string> CreateOwnerOnlyFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return std::nullopt;
  }
  if (errno == EEXIST) return std::nullopt;
  return SystemErrorText(errno);
}
