/*
 * Turns names, name lists and 32-bit numbers into the bytes of journal records and back. PackNames
 * builds its pieces through AppendName, and SplitNames reads such a piece back into names. The
 * functions keep no state between calls.
 */
#include "platform/RegistryJournalCodec.h"

#include "common/LittleEndian.h"

namespace journal_codec {

std::u16string Numbered(char16_t prefix, std::size_t n) {
  std::u16string text(9, u'0');
  text[0] = prefix;
  // Digits fill from the right, so 12 becomes "00000012" after the prefix; beyond eight digits
  // only the lowest eight remain.
  for (std::size_t i = 8; i > 0 && n > 0; --i, n /= 10) text[i] = static_cast<char16_t>(u'0' + n % 10);
  return text;
}

std::optional<std::size_t> NumberOf(std::u16string_view name, char16_t prefix) {
  if (name.size() != 9 || name[0] != prefix) return std::nullopt;
  std::size_t n = 0;
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(name[i] - u'0');
  }
  return n;
}

void AppendName(std::string& bytes, std::u16string_view name) {
  for (const char16_t unit : name) little_endian::Append(bytes, unit, 2);
  bytes.append(2, '\0');
}

std::vector<std::u16string> SplitNames(std::string_view bytes) {
  std::vector<std::u16string> names;
  std::u16string name;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(little_endian::Read(bytes.substr(i, 2)));
    if (unit == 0) {
      names.push_back(std::move(name));
      // A moved-from string has an unspecified value, so it is emptied before the next name.
      name.clear();
    } else {
      name += unit;
    }
  }
  return names;
}

std::vector<std::string> PackNames(std::span<const std::u16string> names, std::size_t pieceBytes) {
  std::vector<std::string> pieces;
  std::string piece;
  for (std::size_t i = 0; i < names.size(); ++i) {
    AppendName(piece, names[i]);
    // With pieceBytes 10, "ab" and "cd" take 6 bytes each: the piece stays open at 6 and closes at
    // 12. The last name closes it at any size.
    if (piece.size() < pieceBytes && i + 1 < names.size()) continue;
    pieces.push_back(std::move(piece));
    piece.clear();
  }
  return pieces;
}

std::string DwordBytes(std::uint32_t number) {
  std::string bytes;
  little_endian::Append(bytes, number);
  return bytes;
}

std::optional<std::uint32_t> DwordOf(std::string_view bytes) {
  if (bytes.size() != 4) return std::nullopt;
  return little_endian::Read(bytes);
}

}  // namespace journal_codec
