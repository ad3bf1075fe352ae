// The engine's TIFF reader on any bytes: a canvas or null, nothing else.
#include <cstdint>

#include "fuzz/engine_readers_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadTiffInput(data, size);
  return 0;
}
