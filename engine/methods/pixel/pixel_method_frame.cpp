#include "engine/methods/pixel/pixel_method_frame.h"

#include "engine/foundation/toolbox/pixel_loops.h"

#include <bit>
#include <cstring>

namespace pixel_frame {

namespace {

// The eight dab bytes at p as one word, the byte at p lowest.
UInt64 eight_bytes(const UInt8* p) {
  UInt64 word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, sizeof word);
  } else {
    for (int b = 0; b < 8; ++b) word |= UInt64{p[b]} << (8 * b);
  }
  return word;
}

}  // namespace

void nonzero_extent(const UInt8* dab, SInt32& first_out, SInt32& end_out) {
  // Eight bytes at a time; in the first word that is not all zero, its lowest (highest) nonzero byte is
  // found by counting zero bits rather than stepping byte by byte.
  SInt32 first = first_out, end = end_out;
  bool found = false;
  while (!found && end - first >= 8) {
    const UInt64 word = eight_bytes(dab + first);
    if (word != 0) {
      first += std::countr_zero(word) / 8;
      found = true;
    } else {
      first += 8;
    }
  }
  if (!found)
    while (first < end && dab[first] == 0) ++first;
  bool last_found = false;
  while (!last_found && end - first >= 8) {
    const UInt64 word = eight_bytes(dab + end - 8);
    if (word != 0) {
      end -= std::countl_zero(word) / 8;
      last_found = true;
    } else {
      end -= 8;
    }
  }
  if (!last_found)
    while (end > first && dab[end - 1] == 0) --end;
  first_out = first;
  end_out = end;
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
