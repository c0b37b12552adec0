// Small text helpers shared by the whole program. All texts are bytes of code page 1251.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Flags of ReplaceSubstring.
inline constexpr int rfReplaceAll = 1;  // replace every occurrence, not only the first
inline constexpr int rfIgnoreCase = 2;  // find the pattern without regard to letter case

// A copy of the source in which occurrences of the pattern are replaced, scanning left to right
// and resuming behind each replaced occurrence: occurrences never overlap and inserted text is
// never scanned again. Copied characters keep their case. An empty pattern changes nothing.
std::string ReplaceSubstring(std::string_view source, std::string_view pattern, std::string_view replacement,
                             int flags);

// The text extended on the right with the character up to the length, or cut to its first
// `length` bytes when it is longer.
std::string PadString(std::string_view text, std::size_t length, char ch);

// The text without the characters with codes 0 to 32 (blanks, tabs, line breaks and the other
// control characters) at both ends; the characters between are kept as they are.
std::string_view Trim(std::string_view text);

// The lines of a text. A line ends at CR LF, at a CR alone or at an LF alone (LF CR is two
// breaks); a break at the very end starts no further line, so an empty text has no lines and
// "a\r\n" has one. Empty lines between breaks are kept.
std::vector<std::string_view> SplitLines(std::string_view text);

// The value of a hexadecimal digit ("0" to "9", "a" to "f" in either case); -1 for any other
// character.
int HexDigitValue(char c);
// The hexadecimal digit of a value from 0 to 15, in capitals.
char HexDigit(int value);

// The index of an item in a list of `count` items, checked: raises AppError
// "List index out of bounds (%d)" with the index outside 0 .. count - 1.
std::size_t CheckListIndex(int index, std::size_t count);

// The number of a port field: optional leading blanks, an optional sign, then decimal digits
// in the signed 32-bit range, or "$", "x", "X", "0x" or "0X" followed by up to 8 significant
// hexadecimal digits taken as a 32-bit pattern; nothing may follow. Nothing for any other text.
std::optional<std::int32_t> TryParseInteger(std::string_view text);

// As TryParseInteger, raising AppError "'%s' is not a valid integer value" with the text.
std::int32_t ParseInteger(std::string_view text);
