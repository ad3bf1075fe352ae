// The engine's JPEG reader (not the platform codec) on any bytes: a canvas or null, nothing else, and
// never 100 MB held for it.
#include <cstdint>

#include "fuzz/allocation_cap.h"
#include "fuzz/engine_readers_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::AllocationCap cap;
  fuzz::ReadJpegInput(data, size);
  return 0;
}
