// The console of the person who runs a command-line program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Shows the prompt on the controlling terminal and reads one line there without echoing it
// (for a password). Prompt and answer are UTF-8. Nothing when the process has no terminal or
// the input ends before a line does.
std::optional<std::string> ReadSecretFromTerminal(std::string_view prompt);

// Asks a question of the person at the terminal: shows the prompt there and reads one line, which
// is echoed as typed. Nothing when standard input is not a terminal (a script, a pipe) or the
// input ends before a line does.
std::optional<std::string> AskOnTerminal(std::string_view prompt);

// The program's arguments as UTF-8, whatever the system's code page for programs is (on Windows
// they are taken from the wide command line).
std::vector<std::string> ProgramArguments(int argc, char* argv[]);

// Makes the standard streams carry the program's UTF-8 text as it is: no line-end translation,
// and a console (where the system has one of its own) shows it as the text it is.
void UseUtf8StandardStreams();
