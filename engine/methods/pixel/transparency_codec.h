// Pixels whose mask byte is a transparency: decoding them into colour over white.
#pragma once

#include "engine/foundation/types.h"

// m = the pixel's mask byte. For m = 0 answers false with the stored colour bytes; otherwise answers true
// with each channel moved toward white by the transparency:
// 255 - (((255 - stored) * (255 - m) * 257 + 0x8000) >> 16).
bool trans_mask_decode(UInt32 pixel, SInt16& m, SInt16& r, SInt16& g, SInt16& b);
