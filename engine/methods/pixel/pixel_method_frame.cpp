#include "engine/methods/pixel/pixel_method_frame.h"

#include "engine/foundation/toolbox/pixel_loops.h"

#include <cstring>

namespace pixel_frame {

namespace {

// The eight dab bytes at p are all zero.
bool eight_zero(const UInt8* p) {
  UInt64 word;
  std::memcpy(&word, p, sizeof word);
  return word == 0;
}

}  // namespace

void nonzero_extent(const UInt8* dab, SInt32& first, SInt32& end) {
  while (end - first >= 8 && eight_zero(dab + first)) first += 8;
  while (first < end && dab[first] == 0) ++first;
  while (end - first >= 8 && eight_zero(dab + end - 8)) end -= 8;
  while (end > first && dab[end - 1] == 0) --end;
}

TINVOLO_PIXEL_LOOP void blend_span_toward(UInt32* dst, const SInt32* w, const SInt32* k, SInt32 count,
                                          const SInt32 (&target)[3]) {
  const SInt32 t0 = target[0], t1 = target[1], t2 = target[2];
  for (SInt32 i = 0; i < count; ++i) {
    const UInt32 p = dst[i];
    const SInt32 c0 = blend_channel(static_cast<SInt32>((p >> 16) & 0xFF), t0, w[i], k[i]);
    const SInt32 c1 = blend_channel(static_cast<SInt32>((p >> 8) & 0xFF), t1, w[i], k[i]);
    const SInt32 c2 = blend_channel(static_cast<SInt32>(p & 0xFF), t2, w[i], k[i]);
    dst[i] = (p & 0xFF000000) | static_cast<UInt32>(c0) << 16 | static_cast<UInt32>(c1) << 8 | static_cast<UInt32>(c2);
  }
}

}  // namespace pixel_frame
