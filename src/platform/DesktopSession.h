// What a window program needs of its session before the toolkit starts. Started with
// administrator rights in a bare environment (pkexec keeps little more than the display), the
// toolkit would start a session bus of its own that outlives the program, and warn that it has
// no runtime folder.
#pragma once

#include <optional>
#include <string>

// Where no session bus is named, none is looked for or started; where no runtime folder is
// named, this user's own under /run/user is used, else one of the user's own in the temporary
// folder ("runtime-<uid>", as the toolkit itself would make, kept for the next run).
void PrepareDesktopSession();

// Why no window can open in this session (no display is named), in Russian (code page 1251), or
// nothing when one can or may.
std::optional<std::string> NoDisplayMessage();
