// The file calls of a POSIX system below MachineRoot and the store (PosixHostFiles.cpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Creates the file empty, readable and writable by its owner only whatever the umask, unless
// something stands in its place already (a symbolic link there is not followed). Nothing when
// that is done or the place is taken; otherwise the system's reason (code page 1251).
std::optional<std::string> CreateOwnerOnlyFile(const std::filesystem::path& file);

// Why the place cannot be opened as a regular file, in code page 1251: a symbolic link, something
// that is not a file (a folder, a FIFO, a device), or the system's reason. Nothing when it can.
// It follows no link, waits for no writer of a FIFO and reads nothing.
std::optional<std::string> CheckRegularFile(const std::filesystem::path& file);

// Creates the folder and the missing ones above it, each for its owner only whatever the umask.
// Folders that exist are left as they are; one that cannot be made is left out silently.
void CreateOwnerOnlyFolders(const std::filesystem::path& dir);

class MachineRoot;

// A file under the machine root, opened so that nothing in its place can make the program
// block, follow or write elsewhere: no symbolic link is followed in any part of its path below
// the root's folder, a FIFO is never waited for, and only a regular file is taken. With
// `write` it is created (mode 0644) when missing and emptied. The descriptor, or -1 with the
// reason (code page 1251) in `failure`.
int OpenMachineFile(const MachineRoot& root, std::string_view windowsPath, bool write, std::string& failure);
