// One run of the store's opening path on the bytes of a store file: the file is put in a fresh
// machine root's place, the store is opened as the program opens it, and what the start-up
// reads is read. A refused file must be left byte for byte as it was; the only error allowed out
// is the program's own. Any other outcome aborts, so the fuzzer and the sweep report it.
#pragma once

#include <cstddef>
#include <cstdint>

void CheckStoreOpening(const std::uint8_t* data, std::size_t size);
