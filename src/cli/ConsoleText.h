// What varnelctl reads from and writes to the console: its texts, the lines of its input and the
// files named on its line.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

// Text of the program (code page 1251) for the console: UTF-8 with LF line ends (its CR LF
// pairs); any other control character in it is shown as an escape (VisibleLines).
std::string ConsoleText(std::string_view ansi);
// A value from outside (a name, a full name, an address) for the console: UTF-8 with every
// control character, line breaks too, shown as an escape (VisibleText).
std::string ConsoleValue(std::string_view ansi);

// One line of a stream, without its line break; nothing at the end of the input.
std::optional<std::string> ReadLine(std::istream& in);

// A file named on the command line (UTF-8) as the host names it.
std::filesystem::path FilePath(const std::string& utf8);
