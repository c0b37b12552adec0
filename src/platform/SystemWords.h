// What the program says to a person in this system's own words, where they differ from the
// Windows words the program's texts use. Texts are code page 1251.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/MachineRoot.h"

// Who is refused: the window, or the command-line program.
enum class RightsAsker { Window, CommandLine };

// Why this process may not write the machine-wide store (HasAdminRights answered false) and how
// to get the rights here, or nothing where the program's own Windows text says it.
std::optional<std::string> NoRightsMessageOfSystem(const MachineRoot& root, RightsAsker asker);

// A Windows path (code page 1251) as a person finds the file on this system: the path itself on
// Windows, its host place under the machine root elsewhere.
std::string ShownPath(const MachineRoot& root, std::string_view windowsPath);
