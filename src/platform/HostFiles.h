// The file calls below MachineRoot and the store that differ between operating systems. Each
// system's folder (platform/posix/, platform/windows/) defines them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The operating system's text for an error number (errno), in code page 1251.
std::string SystemErrorText(int error);

// Creates the file empty, readable and writable by its owner only, unless it exists already.
// Nothing when the file exists afterwards; otherwise the system's reason (code page 1251).
std::optional<std::string> CreateOwnerOnlyFile(const std::filesystem::path& file);
