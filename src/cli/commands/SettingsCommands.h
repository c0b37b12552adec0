// `varnelctl show` and `varnelctl set NAME=VALUE...`: the whole configuration shown, and the
// settings written one by one with the window's checks.
#pragma once

#include <memory>

#include "cli/commands/Command.h"

std::unique_ptr<Command> MakeShowCommand();
std::unique_ptr<Command> MakeSetCommand();
