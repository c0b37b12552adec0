// The parts of the machine root that are the same on every system; the rest lives with the
// system's own calls (platform/posix/PosixMachineRoot.cpp).
#include "MachineRoot.h"

namespace fs = std::filesystem;

bool MachineRoot::FileExists(std::string_view windowsPath) const {
  std::error_code ec;
  return fs::is_regular_file(HostPath(windowsPath), ec);
}

bool MachineRoot::DirectoryExists(std::string_view windowsPath) const {
  std::error_code ec;
  return fs::is_directory(HostPath(windowsPath), ec);
}
