// Pixels whose mask byte is a transparency: decoding them into colour over white and back.
#pragma once

#include "engine/foundation/types.h"

// m = the pixel's mask byte. For m = 0 answers false with the stored colour bytes; otherwise answers true
// with each channel moved toward white by the transparency:
// 255 - (((255 - stored) * (255 - m) * 257 + 0x8000) >> 16).
bool trans_mask_decode(UInt32 pixel, SInt16& m, SInt16& r, SInt16& g, SInt16& b);

// The inverse of trans_mask_decode: a mask and an over-white colour (each 0 to 255) to the stored pixel.
// A colour darker than its mask allows makes the pixel more opaque, so no stored channel goes below 0.
UInt32 trans_mask_encode(SInt32 m, SInt32 r, SInt32 g, SInt32 b);
// Encodes and writes the pixel to `out`; answers it.
UInt32 trans_mask_store(UInt32* out, SInt32 m, SInt32 r, SInt32 g, SInt32 b);
