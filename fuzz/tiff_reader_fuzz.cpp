// The engine's TIFF reader on any bytes: a canvas or null, nothing else, and
// never 100 MB held for it.
#include <cstdint>

#include "fuzz/allocation_cap.h"
#include "fuzz/engine_readers_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::AllocationCap cap;
  fuzz::ReadTiffInput(data, size);
  return 0;
}
