// `varnelctl user add|modify|remove|enable|disable|passwd|show|list`: the web users' accounts,
// one at a time, with the account editor's checks and messages.
#pragma once

#include <memory>

#include "cli/commands/Command.h"

std::unique_ptr<CommandGroup> MakeUserCommands();
