// Text in the ANSI code page 1251, the code page of the stored data and of the server.
//
// The program keeps all of its own text as bytes of code page 1251 (std::string, lengths count
// bytes). These functions convert to and from Unicode and give the ANSI letter case rules of
// the page: the Latin letters a-z and every Cyrillic letter of the page have a capital and a
// small form; every other byte has no case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cp1251 {

// The Unicode code point of one byte. Every byte maps to exactly one code point; the one byte
// the page leaves unassigned (0x98) maps to U+0098, so every byte string survives a round trip.
char16_t ToUnicode(unsigned char byte);

// The byte of a code point, or nothing when the page cannot hold it.
std::optional<unsigned char> FromUnicode(char32_t codePoint);

std::u16string ToUtf16(std::string_view ansi);
std::string ToUtf8(std::string_view ansi);

// The bytes of a UTF-16 text, or nothing when any character of it cannot be held by the page
// (nothing is replaced silently). Unpaired surrogates count as characters it cannot hold.
std::optional<std::string> FromUtf16(std::u16string_view text);
// The same for UTF-8; a malformed sequence counts as a character the page cannot hold.
std::optional<std::string> FromUtf8(std::string_view text);

}  // namespace cp1251

// ANSI case conversion of code page 1251 text, byte by byte.
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

// Whether two texts are equal without regard to letter case. This is the comparison the system
// uses for user names wherever they are compared case-insensitively.
bool AnsiSameText(std::string_view a, std::string_view b);

// The code page 1251 bytes of a UTF-8 text that the program itself holds (a literal in its own
// source). Such text always fits the page; a text that does not is a fault of the program.
std::string Ansi(std::string_view utf8);

// The text of the OEM code page 866 (the console's) in code page 1251. Letters and the other
// characters both pages hold are kept; the box-drawing and block characters, which 1251 lacks,
// become the nearest plain character ("+", "-", "|", "#").
std::string OemToAnsi(std::string_view oem);

// The text of code page 1251 in the OEM code page 866, for what a console program prints.
// Letters and the other characters both pages hold are kept; a character 866 lacks becomes "?".
std::string AnsiToOem(std::string_view ansi);
