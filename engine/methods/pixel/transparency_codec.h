// Pixels whose mask byte is a transparency: decoding them into colour over white and back, and the
// bilinear sampler of the captured pen picture.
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

// The bilinear sample of the current pen picture (penpic_ncols bytes per row, penpic_nrows rows) at
// the 16.16 position (x, y); pixel centres lie at half-integer positions, so (0x8000, 0x8000) gives the
// first byte exactly. Positions outside the centres sample the nearest edge column or row. A picture of
// one column or one row is sampled along its single column or row; an empty one (or a null handle)
// gives 0.
UInt8 penpic_get_tmap(UInt8** picture, SInt32 x, SInt32 y);
