// What the command-line parser says, all in one place and all in Russian (UTF-8): the help with
// its headings, placeholders and columns, the usage line with the program's name, --version, and
// the message for every kind of wrong command line.
#pragma once

#include <string>
#include <string_view>

namespace CLI {
class App;
class Error;
}  // namespace CLI

// The program's version, as the build names it.
std::string_view ProgramVersion();

// Prepares the program's root command before its options and commands are added (they inherit
// these settings): its name on the usage line, the Russian help and its headings, --help and
// --version, the Russian messages of a wrong command line, and arguments that start with "/"
// taken as arguments on every system (never as Windows-style options).
void UseRussianCommandLine(CLI::App& app, std::string_view programName);

// Gives every command, once all are added, its Russian group headings and value kinds.
void LocalizeCommandLine(CLI::App& app);

// The message for a wrong command line (UTF-8, ending with a line break): what is wrong, then
// how to get the help of the command concerned.
std::string CommandLineErrorText(const CLI::App& app, const CLI::Error& error);

// The command's names from the program's on: "varnelctl user add".
std::string CommandPath(const CLI::App& command);

// The width of UTF-8 text on a terminal, in characters.
std::size_t DisplayWidth(std::string_view utf8);
