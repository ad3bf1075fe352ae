// The ruler settings and guide records of a document on any bytes.
#include <cstdint>

#include "fuzz/rulers_guides_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadRulerGuideInput(data, size);
  return 0;
}
