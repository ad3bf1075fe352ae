// The pen build on any bytes read as a brush file: a file the reader accepts has its pen cache built
// (and given back) as a painting builds it, within the tile pool's memory budget.
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "fuzz/pen_build_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::InputFile input(".xml");
  static const bool ready = fuzz::StartPenBuilds();
  if (!ready) return 0;
  fuzz::BuildPensFromBrushFile(input.Write(data, size));
  return 0;
}
