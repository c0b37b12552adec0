// Text from outside (names, full names, addresses, values another program stored, environment
// variables) on its way to a person's terminal or to the system log: no control character
// reaches them as it is. A cursor movement, a bell or a line break in a name would otherwise
// move, erase or forge what the reader sees.
#pragma once

#include <string>
#include <string_view>

// The text with every control character (the C0 range and DEL) shown as a visible escape, as
// `ls -b` and `systemctl` show them: \a \b \t \n \v \f \r by their letters, the others as \xHH
// (ESC is \x1b). Every other byte stays as it is, a backslash too (the program's texts hold
// Windows paths). Bytes of code page 1251 and of UTF-8 alike: neither uses these bytes inside
// a character.
std::string VisibleText(std::string_view text);

// The same for a text of several lines: its line feeds and tabs stay, every other control
// character (a carriage return too) is shown as an escape.
std::string VisibleLines(std::string_view text);
