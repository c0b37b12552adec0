// libFuzzer: store files mutated from a real store, through the opening path and the start-up's
// reads.
#include "StoreOpenCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckStoreOpening(data, size);
  return 0;
}
