// The bytes of the records that the Windows store keeps beside the server's keys (its recovery
// journal and the creation order of a key's values), as pure code: the same on every system, so
// that it is tested everywhere, under the sanitizers too.
//
// - Numbered names: a letter and eight digits ("n00000012"), which sort in their order under
//   Windows and under Wine alike.
// - Name lists: names in UTF-16 (little-endian), each followed by a zero unit; a key's or a
//   value's name holds no zero. Long lists are cut into pieces of about a given size, each a
//   REG_BINARY value: one registry call for many names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace journal_codec {

std::u16string Numbered(char16_t prefix, std::size_t n);
// The number of a name made by Numbered with `prefix`; nothing for any other name.
std::optional<std::size_t> NumberOf(std::u16string_view name, char16_t prefix);

void AppendName(std::string& bytes, std::u16string_view name);
// The names of a list, in their order. A tail without its zero unit (or an odd byte) is not a
// whole name and is left out.
std::vector<std::u16string> SplitNames(std::string_view bytes);
// The names cut into pieces of at least `pieceBytes` each (the last may be shorter); no piece
// for no names. A name is never cut.
std::vector<std::string> PackNames(std::span<const std::u16string> names, std::size_t pieceBytes);

// A 32-bit number as the registry holds a REG_DWORD: four bytes, little-endian.
std::string DwordBytes(std::uint32_t number);
// The number, or nothing unless the bytes are exactly four.
std::optional<std::uint32_t> DwordOf(std::string_view bytes);

}  // namespace journal_codec
