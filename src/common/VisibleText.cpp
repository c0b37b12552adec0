/*
 * Replaces control characters with printable escapes in one pass over the bytes; the two public
 * functions differ only in whether line feeds and tabs pass through.
 */
#include "VisibleText.h"

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string Escaped(std::string_view text, bool keepLines) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Unsigned, because a negative char would pass for a control character and the shift below
    // would index outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    if (!IsControl(byte) || (keepLines && (c == '\n' || c == '\t'))) {
      shown += c;
      continue;
    }
    switch (c) {
      case '\a': shown += "\\a"; break;
      case '\b': shown += "\\b"; break;
      case '\t': shown += "\\t"; break;
      case '\n': shown += "\\n"; break;
      case '\v': shown += "\\v"; break;
      case '\f': shown += "\\f"; break;
      case '\r': shown += "\\r"; break;
      default:
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0x0F];
    }
  }
  return shown;
}

}  // namespace

std::string VisibleText(std::string_view text) { return Escaped(text, false); }

std::string VisibleLines(std::string_view text) { return Escaped(text, true); }
