#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/HostFiles.h"
#include "platform/PrivateFile.h"

void WriteOwnerOnlyFile(const std::filesystem::path& file, std::string_view bytes) {
  const auto fail = [&](int error) {
    const std::string path = cp1251::FromUtf8(file.string()).value_or(file.string());
    throw AppError(FormatText("Cannot create file \"%s\". ", path) + SystemErrorText(error));
  };
  // mkstemp creates the file with mode 0600.
  std::string temporary = file.string() + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) fail(errno);
  int error = ::fchmod(fd, S_IRUSR | S_IWUSR) != 0 ? errno : 0;
  std::size_t done = 0;
  while (error == 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    fail(error);
  }
}
