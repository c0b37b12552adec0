#include "Cp1251.h"

#include <array>
#include <stdexcept>

#include "common/Utf8.h"

namespace {

// Code points of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Capital and small letters of the high half that are not in the runs C0-DF / E0-FF.
struct CasePair {
  unsigned char upper;
  unsigned char lower;
};
constexpr std::array<CasePair, 15> kHighCasePairs = {{
    {0x80, 0x90},  // Ђ ђ
    {0x81, 0x83},  // Ѓ ѓ
    {0x8A, 0x9A},  // Љ љ
    {0x8C, 0x9C},  // Њ њ
    {0x8D, 0x9D},  // Ќ ќ
    {0x8E, 0x9E},  // Ћ ћ
    {0x8F, 0x9F},  // Џ џ
    {0xA1, 0xA2},  // Ў ў
    {0xA3, 0xBC},  // Ј ј
    {0xA5, 0xB4},  // Ґ ґ
    {0xA8, 0xB8},  // Ё ё
    {0xAA, 0xBA},  // Є є
    {0xAF, 0xBF},  // Ї ї
    {0xB2, 0xB3},  // І і
    {0xBD, 0xBE},  // Ѕ ѕ
}};

// Each table is indexed by the byte itself, so a case change is one lookup.
struct CaseTables {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  constexpr CaseTables() {
    for (int i = 0; i < 256; ++i) {
      // Every byte first maps to itself; the steps below overwrite just the letters, which leaves
      // digits, signs and the rest without case.
      upper[i] = lower[i] = static_cast<unsigned char>(i);
    }
    for (int i = 'a'; i <= 'z'; ++i) {
      upper[i] = static_cast<unsigned char>(i - 'a' + 'A');
      lower[i - 'a' + 'A'] = static_cast<unsigned char>(i);
    }
    // In this run the small letter lies 0x20 above its capital: 0xE6 (ж) gives 0xC6 (Ж), and the
    // reverse entry is set in the same step.
    for (int i = 0xE0; i <= 0xFF; ++i) {
      upper[i] = static_cast<unsigned char>(i - 0x20);
      lower[i - 0x20] = static_cast<unsigned char>(i);
    }
    for (const CasePair& p : kHighCasePairs) {
      upper[p.lower] = p.upper;
      lower[p.upper] = p.lower;
    }
  }
};
constexpr CaseTables kCase;

// Code page 866 bytes 0x80-0xFF as code page 1251 bytes.
std::array<unsigned char, 128> BuildOemTable() {
  // Indexed by the 866 byte less 0x80, so the offsets below are 0x00 for 0x80, 0x30 for 0xB0, 0x60
  // for 0xE0 and 0x70 for 0xF0.
  std::array<unsigned char, 128> table{};
  // The small letters are split in page 866: the first 48 letters are followed by the box
  // characters, and the last 16 begin at 0xE0. In 1251 all 64 are contiguous from 0xC0.
  for (int i = 0; i < 48; ++i) table[i] = static_cast<unsigned char>(0xC0 + i);         // А-п
  for (int i = 0; i < 16; ++i) table[0x60 + i] = static_cast<unsigned char>(0xF0 + i);  // р-я
  // 0xB0-0xDF: shades, lines and blocks.
  const char* boxes =
      "###|++++++|+++++"   // B0-BF
      "++++-++++++++-++"   // C0-CF
      "+++++++++++#####";  // D0-DF
  // The text must hold exactly 48 characters, one for each byte from 0xB0 to 0xDF; a character
  // more or less in any row shifts all that follow.
  for (int i = 0; i < 48; ++i) table[0x30 + i] = static_cast<unsigned char>(boxes[i]);
  // C4 and CD are the single and double horizontal lines.
  const unsigned char tail[16] = {0xA8, 0xB8, 0xAA, 0xBA, 0xAF, 0xBF, 0xA1, 0xA2,
                                  0xB0, 0x95, 0xB7, 'v',  0xB9, 0xA4, '#',  0xA0};
  for (int i = 0; i < 16; ++i) table[0x70 + i] = tail[i];
  return table;
}

}  // namespace

namespace cp1251 {

char16_t ToUnicode(unsigned char byte) { return byte < 0x80 ? static_cast<char16_t>(byte) : kHighHalf[byte - 0x80]; }

std::optional<unsigned char> FromUnicode(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<unsigned char>(codePoint);
  // The letters А to я lie in the same order in Unicode and in the page, so an offset is enough:
  // 0x0416 - 0x0410 + 0xC0 = 0xC6.
  if (codePoint >= 0x0410 && codePoint <= 0x044F) {
    return static_cast<unsigned char>(codePoint - 0x0410 + 0xC0);
  }
  // Only the bytes 0x80 to 0xBF are left to search, because the range above has covered 0xC0 to
  // 0xFF.
  for (std::size_t i = 0; i < 0x40; ++i) {
    if (kHighHalf[i] == codePoint) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

std::u16string ToUtf16(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (char c : ansi) out += ToUnicode(static_cast<unsigned char>(c));
  return out;
}

std::string ToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size() * 2);
  for (char c : ansi) utf8::Append(out, ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::string> FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    // A surrogate half is part of a character outside the Basic Multilingual Plane, which the
    // page cannot hold; alone it is no character at all.
    if (unit >= 0xD800 && unit <= 0xDFFF) return std::nullopt;
    const auto byte = FromUnicode(unit);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

std::optional<std::string> FromUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = utf8::DecodeFirst(text.substr(at));
    if (!decoded) return std::nullopt;
    const auto byte = FromUnicode(decoded->codePoint);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    at += decoded->length;
  }
  return out;
}

}  // namespace cp1251

// The cast to unsigned char matters: where char is signed, a Cyrillic letter would otherwise be a
// negative index.
char AnsiUpperChar(char c) { return static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]); }

char AnsiLowerChar(char c) { return static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]); }

std::string AnsiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AnsiUpperChar(c);
  return out;
}

std::string AnsiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AnsiLowerChar(c);
  return out;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  // Case conversion never changes the length in this page, so texts of different length cannot be
  // equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AnsiUpperChar(a[i]) != AnsiUpperChar(b[i])) return false;
  }
  return true;
}

std::string Ansi(std::string_view utf8) {
  auto bytes = cp1251::FromUtf8(utf8);
  if (!bytes) throw std::logic_error("text outside code page 1251: " + std::string(utf8));
  return *std::move(bytes);
}

std::string OemToAnsi(std::string_view oem) {
  static const std::array<unsigned char, 128> table = BuildOemTable();
  std::string out(oem);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) c = static_cast<char>(table[byte - 0x80]);
  }
  return out;
}

std::string AnsiToOem(std::string_view ansi) {
  static const std::array<unsigned char, 128> table = [] {
    std::array<unsigned char, 128> inverse{};
    // Bytes of 1251 that no entry of the 866 table yields keep this question mark.
    inverse.fill('?');
    const std::array<unsigned char, 128> oem = BuildOemTable();
    for (int i = 0; i < 128; ++i) {
      if (oem[i] >= 0x80) inverse[oem[i] - 0x80] = static_cast<unsigned char>(0x80 + i);
    }
    return inverse;
  }();
  std::string out(ansi);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) c = static_cast<char>(table[byte - 0x80]);
  }
  return out;
}
