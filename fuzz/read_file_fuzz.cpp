// A document read by the engine's read_file from a file of any bytes: a canvas or null, nothing else.
#include <cstdint>

#include "fuzz/engine_readers_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadDocumentInput(data, size);
  return 0;
}
