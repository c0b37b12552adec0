// On Windows the program's own texts are the system's words.
#include "platform/SystemWords.h"

std::optional<std::string> NoRightsMessageOfSystem(const MachineRoot&, RightsAsker) { return std::nullopt; }

std::string ShownPath(const MachineRoot&, std::string_view windowsPath) { return std::string(windowsPath); }
