/*
 * Checks a text by stepping through it one decoded character at a time, and encodes a code point
 * in one to four bytes according to its size.
 */
#include "Utf8.h"

namespace utf8 {

std::optional<std::size_t> FirstInvalidByte(std::string_view text) {
  std::size_t at = 0;
  // The size test keeps DecodeFirst from reading the first byte of an empty text.
  while (at < text.size()) {
    const auto decoded = DecodeFirst(text.substr(at));
    if (!decoded) return at;
    at += decoded->length;
  }
  return std::nullopt;
}

void Append(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace utf8
