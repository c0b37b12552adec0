// `varnelctl export`, `import` and `diff`: the whole configuration as a JSON document, written
// out, loaded back with every check before anything is written, and compared with the store (or,
// for `diff`, one revision of the history with the store or with another).
#pragma once

#include <memory>

#include "cli/commands/Command.h"

std::unique_ptr<Command> MakeExportCommand();
std::unique_ptr<Command> MakeImportCommand();
std::unique_ptr<Command> MakeDiffCommand();
