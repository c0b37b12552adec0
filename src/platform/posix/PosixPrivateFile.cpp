/*
 * Writes files that only their owner may open, and reads secrets from files that are closed to
 * group and others. WriteOutputFile first looks at what stands in the place: a missing or regular
 * file goes to WriteOwnerOnlyFile, while a FIFO or character device is written into directly. The
 * writers raise AppError on failure; ReadSecretFile reports a fault in its result instead.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/PrivateFile.h"
#include "platform/posix/HostFiles.h"

// Fills a temporary file beside the target and renames it into place, so a reader finds either the
// old content or the whole new one. Being in the same folder keeps the rename within one file
// system. On an error the temporary file is removed and the target stays as it was.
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
  // Flushed before the rename; otherwise a system crash could leave the new name on incomplete
  // data.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    fail(error);
  }
}

SecretFileContent ReadSecretFile(const std::filesystem::path& file, std::size_t maxBytes) {
  SecretFileContent content;
  // O_NONBLOCK keeps a FIFO without a writer from holding up the open; the type check below then
  // turns it away.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    content.reason = SystemErrorText(error);
    content.fault = error == ENOENT  ? SecretFileFault::Missing
                    : error == ELOOP ? SecretFileFault::SymbolicLink
                                     : SecretFileFault::Unreadable;
    return content;
  }
  struct stat status {};
  // The type and mode come from the open descriptor, before a byte is read. Any bit for group or
  // others is a fault: 0600 and 0400 pass, 0640 does not.
  if (::fstat(fd, &status) != 0) {
    content.reason = SystemErrorText(errno);
    content.fault = SecretFileFault::Unreadable;
  } else if (S_ISDIR(status.st_mode)) {
    content.fault = SecretFileFault::Directory;
  } else if (!S_ISREG(status.st_mode)) {
    content.fault = SecretFileFault::NotAFile;
  } else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    content.fault = SecretFileFault::OpenToOthers;
  }
  while (content.fault == SecretFileFault::None && content.bytes.size() < maxBytes) {
    char buffer[4096];
    // Never asks for more than is left: with maxBytes 5000 the requests are at most 4096, then
    // 904. A longer file yields its first maxBytes bytes.
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, maxBytes - content.bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      content.reason = SystemErrorText(errno);
      content.fault = SecretFileFault::Unreadable;
    }
    if (n <= 0) break;
    content.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // A read that fails midway must not hand out part of a secret.
  if (content.fault != SecretFileFault::None) content.bytes.clear();
  return content;
}

void WriteOutputFile(const std::filesystem::path& file, std::string_view bytes) {
  struct stat place {};
  if (::lstat(file.c_str(), &place) != 0) {
    if (errno == ENOENT) return WriteOwnerOnlyFile(file, bytes);
    throw AppError(OutputFileFailure(file, SystemErrorText(errno)));
  }
  if (S_ISREG(place.st_mode)) return WriteOwnerOnlyFile(file, bytes);
  if (S_ISLNK(place.st_mode)) throw AppError(OutputFileRefusal(file, OutputFileFault::SymbolicLink));
  if (S_ISDIR(place.st_mode)) throw AppError(OutputFileRefusal(file, OutputFileFault::Directory));
  // Sockets and block devices end here; only a FIFO or a character device goes on.
  if (!S_ISFIFO(place.st_mode) && !S_ISCHR(place.st_mode)) {
    throw AppError(OutputFileRefusal(file, OutputFileFault::NotAFile));
  }
  // Written into as it is: a FIFO waits for its reader here, as `cat > FIFO` does. What is
  // opened must still be what was looked at (no link is followed on the way in).
  int fd = -1;
  do {
    fd = ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ELOOP) throw AppError(OutputFileRefusal(file, OutputFileFault::SymbolicLink));
  if (fd < 0) throw AppError(OutputFileFailure(file, SystemErrorText(errno)));
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || (opened.st_mode & S_IFMT) != (place.st_mode & S_IFMT)) {
    ::close(fd);
    throw AppError(OutputFileRefusal(file, OutputFileFault::NotAFile));
  }
  int error = 0;
  std::size_t done = 0;
  while (error == 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // Without an earlier error, write has taken all the bytes by now, so an interrupted close is not
  // counted as a failure.
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) throw AppError(OutputFileFailure(file, SystemErrorText(error)));
}
