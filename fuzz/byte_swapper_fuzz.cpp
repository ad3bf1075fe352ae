// The byte swapper on any tag (or table index), size and direction: it must touch nothing outside the
// data and only move the data's bytes among themselves.
#include <cstdint>
#include <cstdlib>

#include "fuzz/byte_swapper_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::SwapBytesInput(data, size).permutation) std::abort();
  return 0;
}
