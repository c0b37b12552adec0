// The machine root: the one host directory under which this platform keeps what Windows keeps
// in the registry and on drive C:. The program's own texts keep Windows paths ("C:\VIRE\...");
// only this class turns them into host places:
//
//   HKEY_LOCAL_MACHINE   <root>/HKLM.sqlite
//   C:\                  <root>/drive_c/   (backslashes become slashes; letter case is kept)
//
// The mapping and the file calls belong to the operating system (platform/posix/PosixMachineRoot.cpp);
// MachineRoot.cpp holds what is the same everywhere.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class MachineRoot {
 public:
  explicit MachineRoot(std::filesystem::path dir) : dir_(std::move(dir)) {}
  // $VARNEL_ROOT, or /var/lib/varnel when that is not set.
  static MachineRoot FromEnvironment();
  // Where FromEnvironment puts the store, in words for a help text (UTF-8, Russian).
  static std::string EnvironmentPlaceText();

  const std::filesystem::path& Dir() const { return dir_; }
  // The store file of HKEY_LOCAL_MACHINE.
  std::filesystem::path StoreFile() const { return dir_ / "HKLM.sqlite"; }
  // The host place of a Windows path (code page 1251) such as "C:\VIRE\Tarvex\NetStart.bat".
  std::filesystem::path HostPath(std::string_view windowsPath) const;

  bool FileExists(std::string_view windowsPath) const;
  bool DirectoryExists(std::string_view windowsPath) const;
  // Creates or overwrites the file with exactly these bytes. Raises AppError
  // "Cannot create file \"%s\". %s" with the path as a person finds it here (ShownPath) and the
  // system's reason. A symbolic
  // link in the file's place is refused, never followed: whoever may write the folder cannot
  // make the program write another file.
  void WriteFile(std::string_view windowsPath, std::string_view bytes) const;
  // The file's bytes, or nothing when it cannot be read; a symbolic link in its place is not
  // followed and reads as nothing.
  std::optional<std::string> ReadFile(std::string_view windowsPath) const;
  // Whether the file was deleted.
  bool DeleteFile(std::string_view windowsPath) const;

 private:
  std::filesystem::path dir_;
};

// Whether this process may write the machine-wide store: the store file and its folder are
// writable by the effective user or, before the store exists, the nearest existing folder on
// its path is. Reads and writes nothing.
bool HasAdminRights(const MachineRoot& root);

// The Windows directory ("C:\WINDOWS" on this platform) with a backslash appended, ready for a
// file name to follow.
std::string GetWindowsDir();
