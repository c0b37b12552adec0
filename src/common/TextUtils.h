// Small text helpers shared by the whole program. All texts are bytes of code page 1251.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Flags of ReplaceSubstring.
inline constexpr int rfReplaceAll = 1;  // replace every occurrence, not only the first
inline constexpr int rfIgnoreCase = 2;  // find the pattern without regard to letter case

// A copy of the source in which occurrences of the pattern are replaced, scanning left to right
// and resuming behind each replaced occurrence: occurrences never overlap and inserted text is
// never scanned again. Copied characters keep their case. An empty pattern changes nothing.
std::string ReplaceSubstring(std::string_view source, std::string_view pattern,
                             std::string_view replacement, int flags);

// The text extended on the right with the character up to the length, or cut to its first
// `length` bytes when it is longer.
std::string PadString(std::string_view text, std::size_t length, char ch);

// The number of a port field: optional leading blanks, an optional sign, then decimal digits
// in the signed 32-bit range, or "$", "x", "X", "0x" or "0X" followed by up to 8 significant
// hexadecimal digits taken as a 32-bit pattern; nothing may follow. Nothing for any other text.
std::optional<std::int32_t> TryParseInteger(std::string_view text);

// As TryParseInteger, raising AppError "'%s' is not a valid integer value" with the text.
std::int32_t ParseInteger(std::string_view text);
