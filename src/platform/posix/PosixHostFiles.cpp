// The file calls of a POSIX system below MachineRoot and the store.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Cp1251.h"
#include "platform/HostFiles.h"

std::string SystemErrorText(int error) {
  return cp1251::FromUtf8(std::strerror(error)).value_or("error " + std::to_string(error));
}

std::optional<std::string> CreateOwnerOnlyFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return std::nullopt;
  }
  if (errno == EEXIST) return std::nullopt;
  return SystemErrorText(errno);
}
