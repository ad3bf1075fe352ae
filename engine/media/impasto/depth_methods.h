// Depth span methods of the impasto pass: each rewrites the heights (low 16 bits, 0x8000 flat) of one span
// of depth words under a dab and keeps their upper 16 bits.
//
// The message gives the mode (low 4 bits), the count, the dab coverage bytes m (`dab`), the depth words
// (`depth`), the pixels whose top byte s weighs the coverage in modes 2 and 3 (`mask`), the grain bytes
// (`grain`) and the second source row (`src`: well heights, or source colours). The coverage of a pixel is
// e = m * 257 in mode 1, (m * 257 * s + 128) >> 8 in mode 2 and (m * 257 * (255 - s) + 128) >> 8 in mode
// 3; another mode changes nothing, and so does m = 0. From the brush state they read the depth amount
// A = depth_amount_8 (unsigned 16-bit), the smoothing S = depth_smoothing (used when positive) with its
// weight W = depth_smoothing_8 / 256 toward `z_average`, and the z-drawing flags invert-source and
// subtract. Results are clamped to 0 ... 65535; products are taken in 64 bits.
#pragma once

#include "engine/brush/store/dab_procs.h"

// Blends each height toward the well height of `src`: h = (h * (65535 - e) + t * e) >> 16.
void vp_vector(VectorBrushMessage* msg, BrushStateRec* state);
// Raises (lowers with subtract) by (e * A) >> 15 after smoothing.
void vp_pen(VectorBrushMessage* msg, BrushStateRec* state);
// Moves toward flat by (e * A) >> 15 without passing it; the subtract flag is not read.
void vp_pen_limit(VectorBrushMessage* msg, BrushStateRec* state);
// As vp_pen weighed by the grain byte (255 minus it with invert-source).
void vp_pen_grain(VectorBrushMessage* msg, BrushStateRec* state);
// As vp_pen weighed by the 12-bit luminance of the source colour (inverted with invert-source).
void vp_clone(VectorBrushMessage* msg, BrushStateRec* state);
// As vp_pen weighed by the saturation of the source colour (inverted with invert-source).
void vp_weaving(VectorBrushMessage* msg, BrushStateRec* state);
