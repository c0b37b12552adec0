// A file for secrets on Windows: created new beside its place with a security descriptor of its
// own (its owner, the system and the Administrators group, nothing inherited from the folder),
// written, flushed, then moved over the file's place. A link in either place is never followed:
// the new file is created where no name exists, and the move replaces the name itself.
#include <windows.h>
// after windows.h
#include <sddl.h>

#include <random>
#include <string>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/PrivateFile.h"
#include "platform/windows/SystemReason.h"
#include "platform/windows/Utf8Text.h"
#include "platform/windows/WideText.h"

namespace {

// "D:P(...)": a protected DACL (no inherited entries) with full access for the process's user,
// SYSTEM and the Administrators; nothing for anybody else.
std::wstring OwnerOnlyDescriptor(DWORD& error) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    error = ::GetLastError();
    return {};
  }
  // The first call has no buffer and is expected to fail; it only reports the size needed. If it
  // reports none, the second call fails and supplies the error.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  // The SID that TOKEN_USER points to lies in this same buffer, which must therefore outlive the
  // conversion to text.
  std::string buffer(size, '\0');
  wchar_t* sid = nullptr;
  if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) ||
      !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
    // Taken before CloseHandle, which may change the last error.
    error = ::GetLastError();
    ::CloseHandle(token);
    return {};
  }
  ::CloseHandle(token);
  std::wstring descriptor = L"D:P(A;;FA;;;" + std::wstring(sid) + L")(A;;FA;;;SY)(A;;FA;;;BA)";
  ::LocalFree(sid);
  // On success error is left as it came in, so the caller must pass it in as 0.
  return descriptor;
}

// Owns the descriptor that the conversion allocates, which must be released with LocalFree; a copy
// would free it twice. A failed conversion does not throw but is kept in error(), to be tested
// before get() is used.
class SecurityDescriptor {
 public:
  explicit SecurityDescriptor(const std::wstring& text) {
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
      error_ = ::GetLastError();
    }
  }
  ~SecurityDescriptor() {
    if (descriptor_ != nullptr) ::LocalFree(descriptor_);
  }
  SecurityDescriptor(const SecurityDescriptor&) = delete;
  SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;
  PSECURITY_DESCRIPTOR get() const { return descriptor_; }
  DWORD error() const { return error_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  DWORD error_ = 0;
};

// Returns 0 or the Win32 error code. A size_t length may not fit a DWORD, so the bytes go in
// pieces of at most 1 MiB: 2.5 MiB takes pieces of 1, 1 and 0.5 when each is written whole.
DWORD WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
    bytes.remove_prefix(written);
  }
  return ::FlushFileBuffers(file) ? 0 : ::GetLastError();
}

}  // namespace

void WriteOwnerOnlyFile(const std::filesystem::path& file, std::string_view bytes) {
  // Always throws, so the code after a call to it runs only on success. A path the code page
  // cannot hold is shown in UTF-8.
  const auto fail = [&](DWORD error) {
    const std::wstring wide = file.wstring();
    const std::string path = Narrow(wide).value_or(Utf8FromWide(wide));
    throw AppError(FormatText("Cannot create file \"%s\". ", path) + SystemReason(error));
  };
  DWORD error = 0;
  const std::wstring text = OwnerOnlyDescriptor(error);
  if (error != 0) fail(error);
  const SecurityDescriptor descriptor(text);
  if (descriptor.error() != 0) fail(descriptor.error());
  // Only borrows the descriptor's pointer, so descriptor must live until the file is created.
  // FALSE keeps child processes from inheriting the handle.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};

  std::random_device random;
  std::wstring temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  // Only a name already taken leads to another try; success or any other error leaves the loop at
  // once. After 16 taken names the last error is reported.
  for (int attempt = 0; attempt < 16 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = file.wstring() + L"." + std::to_wstring(random()) + L".tmp";
    // CREATE_NEW matters for the access rights too: Windows ignores the descriptor when it opens a
    // file that exists already.
    handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    error = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) fail(error);
  error = WriteAll(handle, bytes);
  // The handle shares nothing, so it must be closed before the file can be moved. An earlier write
  // error is kept over one from closing.
  if (!::CloseHandle(handle) && error == 0) error = ::GetLastError();
  if (error == 0 &&
      !::MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ::GetLastError();
  }
  // The unfinished copy holds secret bytes and is removed; error was saved before, so the deletion
  // cannot change what is reported.
  if (error != 0) {
    ::DeleteFileW(temporary.c_str());
    fail(error);
  }
}

// Reports failures in fault and reason instead of throwing. At most maxBytes are read, and a
// longer file is cut there with no fault set. FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened
// at all, so that it can be reported as Directory.
SecretFileContent ReadSecretFile(const std::filesystem::path& file, std::size_t maxBytes) {
  SecretFileContent content;
  // The name itself is opened, a reparse point (a symbolic link or a junction) included.
  const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    content.reason = SystemReason(error);
    content.fault = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? SecretFileFault::Missing
                                                                                   : SecretFileFault::Unreadable;
    return content;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle, &information)) {
    content.reason = SystemReason(::GetLastError());
    content.fault = SecretFileFault::Unreadable;
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Tested before the directory attribute because a junction carries both.
    content.fault = SecretFileFault::SymbolicLink;
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    content.fault = SecretFileFault::Directory;
  } else if (::GetFileType(handle) != FILE_TYPE_DISK) {
    content.fault = SecretFileFault::NotAFile;
  }
  while (content.fault == SecretFileFault::None && content.bytes.size() < maxBytes) {
    char buffer[4096];
    DWORD read = 0;
    // Never asks for more than is left: with maxBytes 5000, a full first read of 4096 leaves 904
    // for the second.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, maxBytes - content.bytes.size()));
    if (!::ReadFile(handle, buffer, wanted, &read, nullptr)) {
      content.reason = SystemReason(::GetLastError());
      content.fault = SecretFileFault::Unreadable;
    }
    if (read == 0) break;
    content.bytes.append(buffer, read);
  }
  ::CloseHandle(handle);
  // A read that fails midway must not hand out part of a secret. Empty bytes without a fault mean
  // an empty file or a maxBytes of 0.
  if (content.fault != SecretFileFault::None) content.bytes.clear();
  return content;
}

// On Windows a command's output goes to a file: a link (a reparse point) or a folder in its
// place is refused, anything else is replaced whole as WriteOwnerOnlyFile does.
void WriteOutputFile(const std::filesystem::path& file, std::string_view bytes) {
  const DWORD attributes = ::GetFileAttributesW(file.wstring().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      throw AppError(OutputFileRefusal(file, OutputFileFault::SymbolicLink));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      throw AppError(OutputFileRefusal(file, OutputFileFault::Directory));
    }
  }
  WriteOwnerOnlyFile(file, bytes);
}
