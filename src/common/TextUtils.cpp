#include "TextUtils.h"

#include "AppError.h"
#include "Cp1251.h"

namespace {

// Does not check bounds: the caller must make sure that the pattern fits into the source at this
// position.
bool MatchesAt(std::string_view source, std::size_t at, std::string_view pattern, bool ignoreCase) {
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const char a = source[at + k];
    const char b = pattern[k];
    if (ignoreCase ? AnsiUpperChar(a) != AnsiUpperChar(b) : a != b) return false;
  }
  return true;
}

// Compared as unsigned, so that Cyrillic letters, negative where char is signed, are not trimmed
// as blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

// Accepts CR, LF and CR LF as line ends. Blank lines inside are kept, but an end of line closing
// the text adds no empty line: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    start = end + (crlf ? 2 : 1);
  }
  return lines;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char HexDigit(int value) { return "0123456789ABCDEF"[value & 0x0F]; }

std::size_t CheckListIndex(int index, std::size_t count) {
  // The sign is tested first, since a negative index would turn into a huge number in the cast.
  if (index < 0 || static_cast<std::size_t>(index) >= count) {
    throw AppError(FormatText("List index out of bounds (%s)", std::to_string(index)));
  }
  return static_cast<std::size_t>(index);
}

std::string ReplaceSubstring(std::string_view source, std::string_view pattern, std::string_view replacement,
                             int flags) {
  if (pattern.empty() || pattern.size() > source.size()) return std::string(source);
  const bool all = (flags & rfReplaceAll) != 0;
  const bool ignoreCase = (flags & rfIgnoreCase) != 0;
  std::string out;
  out.reserve(source.size());
  std::size_t i = 0;
  if (!ignoreCase) {
    // Whole runs between the matches at once.
    for (std::size_t at = source.find(pattern); at != std::string_view::npos; at = source.find(pattern, i)) {
      out.append(source.substr(i, at - i)).append(replacement);
      i = at + pattern.size();
      if (!all) break;
    }
    return out.append(source.substr(i));
  }
  while (i + pattern.size() <= source.size()) {
    if (MatchesAt(source, i, pattern, ignoreCase)) {
      out += replacement;
      i += pattern.size();
      if (!all) break;
    } else {
      out += source[i];
      ++i;
    }
  }
  out += source.substr(i);
  return out;
}

std::string PadString(std::string_view text, std::size_t length, char ch) {
  // A text longer than the length is cut, so the result has exactly this many bytes.
  if (text.size() >= length) return std::string(text.substr(0, length));
  std::string out(text);
  out.append(length - text.size(), ch);
  return out;
}

std::optional<std::int32_t> TryParseInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::string_view rest = text.substr(i);
  std::uint32_t magnitude = 0;
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X' ||
                        (rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')))) {
    const std::string_view digits = rest.substr(rest[0] == '0' ? 2 : 1);
    if (digits.empty()) return std::nullopt;
    int significant = 0;
    for (char c : digits) {
      const int v = HexDigitValue(c);
      if (v < 0) return std::nullopt;
      // Leading zeros do not count, so "$0000000001" is valid, while a ninth significant digit is
      // refused because it would not fit 32 bits.
      if (significant > 0 || v != 0) ++significant;
      if (significant > 8) return std::nullopt;
      magnitude = (magnitude << 4) | static_cast<std::uint32_t>(v);
    }
    // The digits are a 32-bit pattern; a sign negates it in two's complement.
    const std::uint32_t pattern = negative ? 0u - magnitude : magnitude;
    return static_cast<std::int32_t>(pattern);
  }
  if (rest.empty()) return std::nullopt;
  // The negative range reaches one further, so "-2147483648" is accepted and "2147483648" is not.
  const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint32_t>(c - '0');
    // Tests before multiplying, so nothing overflows. With the positive limit and 214748364 read
    // so far, a digit 7 passes, but 8 gives (2147483647 - 8) / 10 = 214748363 and is refused.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

std::int32_t ParseInteger(std::string_view text) {
  if (const auto value = TryParseInteger(text)) return *value;
  throw AppError(FormatText("'%s' is not a valid integer value", text));
}
