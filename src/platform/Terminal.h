// The console of the person who runs a command-line program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Shows the prompt on the controlling terminal and reads one line there without echoing it
// (for a password). Prompt and answer are UTF-8. Nothing when the process has no terminal or
// the input ends before a line does.
std::optional<std::string> ReadSecretFromTerminal(std::string_view prompt);
