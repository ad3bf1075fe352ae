// The colour rule of NewBrushMix (brush_base.h) on its own, inline for the rasterisers' per-pixel loops
// that have already ruled out painting into a layer and mask modes 2 and 3.
#pragma once

#include <cstdint>

#include "engine/foundation/types.h"

// Each of R, G, B of the destination moved toward the source by ((s - d) x amount + 32768) >> 16 (amount
// 16.16) and held to 0..255; the mask byte is kept.
inline UInt32 NewBrushMixColour(UInt32 source, UInt32 destination, SInt32 amount) {
  UInt32 out = destination & 0xFF000000u;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const int64_t s = (source >> shift) & 0xFF, d = (destination >> shift) & 0xFF;
    int64_t v = d + (((s - d) * amount + 32768) >> 16);
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    out |= static_cast<UInt32>(v) << shift;
  }
  return out;
}
