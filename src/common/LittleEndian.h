// Unsigned numbers as bytes, least significant first: how the registry holds a REG_DWORD, a
// UTF-16 unit of a REG_BINARY name list, and the numbers of the program's own records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace little_endian {

// Appends the `width` low bytes of the number (1 to 4), least significant first.
inline void Append(std::string& bytes, std::uint32_t number, std::size_t width = 4) {
  for (std::size_t i = 0; i < width; ++i) bytes += static_cast<char>((number >> (8 * i)) & 0xFF);
}

// The number that up to four bytes hold, least significant first (fewer than four are its low
// bytes; the rest are zero).
inline std::uint32_t Read(std::string_view bytes) {
  std::uint32_t number = 0;
  for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) {
    number |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return number;
}

}  // namespace little_endian
