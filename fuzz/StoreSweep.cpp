// Every byte of a store file's first page set to 0x00, to 0xFF and to its bits flipped, each
// through the opening path. Argument: the store file to start from.
#include <cstdio>
#include <fstream>
#include <string>

#include "StoreOpenCheck.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t page = seed.size() < 4096 ? seed.size() : 4096;
  std::size_t runs = 0;
  for (std::size_t offset = 0; offset < page; ++offset) {
    const auto original = static_cast<unsigned char>(seed[offset]);
    for (const int value : {0x00, 0xFF, original ^ 0xFF}) {
      if (value == original) continue;
      std::string bytes = seed;
      bytes[offset] = static_cast<char>(value);
      CheckStoreOpening(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++runs;
    }
  }
  std::printf("sweep: %zu runs over %zu bytes, no finding\n", runs, page);
  return 0;
}
