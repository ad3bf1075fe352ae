// The TIFF reader's LZW strip decoder on any bytes and output room.
#include <cstdint>

#include "fuzz/engine_readers_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DecodeLzwInput(data, size);
  return 0;
}
