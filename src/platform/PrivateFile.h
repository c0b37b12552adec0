// Files on the host that hold secrets, such as an exported configuration with the users'
// enciphered passwords.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// Creates the file, or replaces it whole, with exactly these bytes, readable and writable by its
// owner alone whatever the umask; the file is complete or not there at all (written beside it
// and renamed into place). Raises AppError "Cannot create file \"%s\". %s" with the path and the
// system's reason.
void WriteOwnerOnlyFile(const std::filesystem::path& file, std::string_view bytes);

// Writes the bytes to a file a person named for a command's output. A new file, or a regular
// file in its place, is written as WriteOwnerOnlyFile does (whole, owner-only, renamed into
// place). Into a FIFO, a character device or a terminal the bytes are written as they are, as
// `cat > FILE` would (waiting, as it does, for a reader of a FIFO); nothing else is ever replaced.
// A symbolic link in the place is refused (not followed, not replaced), as is a folder or any
// other kind of file, with the place named (AppError, Russian); a failed write raises AppError
// with the system's reason.
void WriteOutputFile(const std::filesystem::path& file, std::string_view bytes);

// Why a place cannot take a command's output, in the words of the refusal.
enum class OutputFileFault { SymbolicLink, Directory, NotAFile };
std::string OutputFileRefusal(const std::filesystem::path& file, OutputFileFault fault);
// A write into the place that failed, with the system's reason (code page 1251).
std::string OutputFileFailure(const std::filesystem::path& file, const std::string& reason);

// What keeps a file from being taken as a secret's source.
enum class SecretFileFault {
  None,
  Missing,       // no file of that name
  Directory,     // a directory, not a file
  NotAFile,      // a device, a pipe or another thing that is not an ordinary file
  SymbolicLink,  // the name is a symbolic link (a reparse point on Windows): never followed
  OpenToOthers,  // readable or writable by others than its owner (POSIX mode bits)
  Unreadable,    // it could not be opened or read: `reason` holds the system's reason
};

struct SecretFileContent {
  SecretFileFault fault = SecretFileFault::None;
  std::string reason;  // the system's reason (code page 1251), when it gave one
  std::string bytes;   // the first `maxBytes` bytes, when there is no fault
};

// Reads a file that holds a secret, such as a password, as ssh reads a private key: only an
// ordinary file reached by its own name (not through a symbolic link) that no one but its owner
// may read. On Windows the file's access list is not examined.
SecretFileContent ReadSecretFile(const std::filesystem::path& file, std::size_t maxBytes);
