// The parts of the machine root that are the same on every system; the rest lives with the
// system's own calls (platform/posix/PosixMachineRoot.cpp).
#include "MachineRoot.h"

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

bool MachineRoot::FileExists(std::string_view windowsPath) const {
  std::error_code ec;
  return fs::is_regular_file(HostPath(windowsPath), ec);
}

bool MachineRoot::DirectoryExists(std::string_view windowsPath) const {
  std::error_code ec;
  return fs::is_directory(HostPath(windowsPath), ec);
}

std::optional<std::string> MachineRoot::ReadFile(std::string_view windowsPath) const {
  std::ifstream in(HostPath(windowsPath), std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}
