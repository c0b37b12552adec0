// `varnelctl service install|uninstall|start|stop|status`: what the service links of the window
// do, with the service's state asked of the service manager afterwards, so that a command
// succeeds only when the service is in the state asked for; and the service's status, as text
// for people or JSON for programs.
#pragma once

#include <chrono>
#include <memory>

#include "cli/commands/Command.h"

// How long install and uninstall wait for the server executable, started without waiting, to
// register or remove the service.
inline std::chrono::milliseconds ServiceSetupWait{10000};

std::unique_ptr<CommandGroup> MakeServiceCommands();
