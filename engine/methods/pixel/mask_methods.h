// Mask pixel methods: single-byte counterparts of the colour methods, for painting into masks.
//
// Each treats the mask byte under the dab as its one channel and the low byte B of `cur_color` as the
// target level. The destination bytes are `mask_step` bytes apart (1 in an 8-bit mask database, 4 for the
// mask bytes of 32-bit pixels; the span procedure already placed `dst` on the first one), so with step 4
// the three colour bytes of each pixel are never written. Per position: dab byte c (0 leaves the byte
// alone), grain byte g for the grain methods, and in modes 2 and 3 the mask weight Mw = M (mode 2) or
// 255 - M (mode 3) from bits 24-31 of the mask row's word. A mode other than 1, 2 or 3 changes nothing;
// modes 2 and 3 with no mask row are painted as mode 1.
//
// With O14, O9, O16, O257, O258 the state's opacity_x16447, _x516, _clamped, _x257, _x258, G16 and G257
// its grain_clamped and grain_x257, F the 16.16 grain amount and gv = 255 - ((255 - g) * F) / 65536:
//   lerp toward T with weight w:  v + ((w * (T - v) + 0x4000) >> 15)
//   subtractive step of strength s (K = A[B]):  D[A[v] + ((K * s) >> 16)]
//   bandpass of k: e = k - (g >> 3) (no grain: e = k); only e > 0 acts, with band value min(8e, 255)
//
// method                           mode 1                         modes 2 and 3                   change
// pen_mask                         w = (c*O14 + 64) >> 7          w = (Mw*c*O9 + 512) >> 10       lerp to B
// mask_eraser                      as pen_mask                    as pen_mask                     lerp to 255
// flat_mask_overwrite              w = O16 >> 1                   w = (O257*Mw) >> 1              lerp to B
// grain_pen_opacity_mask           w = (c*gv*O9 + 512) >> 10      w = (O257*c*gv*Mw) >> 17        lerp to B
// grain_bandpass_opacity_mask      k = (c*G16) >> 16              k = (c*Mw*G257) >> 16           lerp to B, w = (O257*band) >> 1
// grain_threshold_overwrite_mask   (c*G16) >> 13 >= g             Mw != 0, (Mw*c*G257) >> 13 >= g v = B
// pen_subtractive_mask             s = (c*O16*257) >> 16          s = (O258*Mw*c) >> 8            subtractive
// grain_pen_subtractive_mask       s = (c*gv*O258) >> 8           s = (O257*c*gv*Mw) >> 16        subtractive
// grain_bandpass_subtractive_mask  k as grain_bandpass_opacity    as grain_bandpass_opacity       subtractive, s = O257*band
// bandpass_subtractive_mask        k = (c*G16) >> 16, no grain    k = (Mw*c*G257) >> 16           subtractive, s = O257*band
// grain_threshold_subtractive_mask as grain_threshold_overwrite   as grain_threshold_overwrite    D[A[v] + ((A[B]*O16) >> 16)]
// pen_zbuf_mask                    e = (opacity*c) >> 16          e = (O257*c*Mw) >> 16           v = max(v, e)
// Weights and strengths are kept to 16 bits.
#pragma once

#include "engine/brush/store/dab_procs.h"

void flat_mask_overwrite(VectorBrushMessage* msg, BrushStateRec* state);
void pen_mask(VectorBrushMessage* msg, BrushStateRec* state);
void pen_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state);
void grain_pen_opacity_mask(VectorBrushMessage* msg, BrushStateRec* state);
void grain_pen_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state);
void grain_threshold_overwrite_mask(VectorBrushMessage* msg, BrushStateRec* state);
void grain_bandpass_opacity_mask(VectorBrushMessage* msg, BrushStateRec* state);
void grain_bandpass_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state);
void bandpass_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state);
void grain_threshold_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state);
void mask_eraser(VectorBrushMessage* msg, BrushStateRec* state);
void pen_zbuf_mask(VectorBrushMessage* msg, BrushStateRec* state);
