// The file that tells a running server to reload its parameters: written after every change of
// the store, and by the store itself when it finished or undid a change that a process left cut
// short (what the server may have read then changed).
#pragma once

#include <string_view>

class MachineRoot;

// The folder of the server and the file that tells a running server to reload its parameters.
inline constexpr std::string_view ServerDir = "C:\\VIRE\\Tarvex";
inline constexpr std::string_view ReloadSignalFile = "C:\\VIRE\\Tarvex\\TarvexWebService.reloadparams";
inline constexpr std::string_view ReloadSignalText = "Params was changed\r\n";

// Creates or overwrites the reload signal file when the server's folder exists; nothing
// otherwise. Raises AppError "Cannot create file \"%s\". %s" when it cannot be written.
void WriteReloadSignal(const MachineRoot& root);
