// A systemctl for a machine that was not started with systemd: it says so in Russian (UTF-8),
// as a localised system would, and fails every call.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

// What it prints on standard error.
inline const std::string kNoSystemdReason = "Система загружена не через systemd: управление службами недоступно";

// Writes it into `dir` (created when missing) as `systemctl`; returns the folder.
inline std::filesystem::path WriteFailingSystemctl(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const std::filesystem::path script = dir / "systemctl";
  std::ofstream(script, std::ios::binary) << "#!/bin/sh\necho '" << kNoSystemdReason << "' >&2\nexit 1\n";
  ::chmod(script.c_str(), 0755);
  return dir;
}
