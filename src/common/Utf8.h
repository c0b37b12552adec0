// UTF-8, the encoding of the program's text outside code page 1251 (its documents, its command
// line, the toolkit's strings): one decoder and one encoder for all of them.
//
// Well-formed UTF-8 as the Unicode standard defines it: no overlong form, no surrogate, nothing
// above U+10FFFF, no sequence cut short.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace utf8 {

struct Decoded {
  char32_t codePoint;
  std::size_t length;  // bytes, 1 to 4
};

// The character at the front of a text that is not empty; nothing when the bytes there are not
// well-formed UTF-8.
inline std::optional<Decoded> DecodeFirst(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t codePoint = 0;
  // The range of the second byte, narrower after some leads (overlong forms, surrogates, the end
  // of Unicode); every further byte is 0x80 to 0xBF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return std::nullopt;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return std::nullopt;
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  return Decoded{codePoint, length};
}

// The offset of the first byte that does not belong to well-formed UTF-8; nothing when the whole
// text is UTF-8.
std::optional<std::size_t> FirstInvalidByte(std::string_view text);

// Appends the UTF-8 bytes of a code point (a Unicode scalar value).
void Append(std::string& out, char32_t codePoint);

}  // namespace utf8
