// The image-hose span writer and the row rules every image-hose dab shares.
//
// A dab of an image-hose stroke copies one nozzle item onto the picture being painted, or, while a mask of
// kind 2, 3 or 4 is selected on the active canvas, into that mask as luminance. Straight items are copied
// row by row by structured cloning; turned or scaled ones are sampled by the picture rotation, which hands
// each destination row to output_image_hose_span. Both combine a source row with the destination row by
// the same rules, taken from the brush state (BSR):
// - transparency-layer flag (`into_layer`): by the mask mode, 1: t = ((255 - source mask) * opacity257) >> 1,
//   2: t = ((255 - source mask) * k * opacity257 + 256) >> 9, 3: the same with 255 - k, others: no change;
//   a pixel with t > 0 is opened with trans_mask_load(d, t >> 7), its channels move toward the source by
//   ((s - c) * t) >> 15 and it is closed with trans_mask_store;
// - otherwise the layer-mask flag (`mask_from_canvas`): modes 2 and 3 as above, the channels blended in
//   place and the destination's mask byte kept; other modes change nothing;
// - otherwise CombineBuffers (the float-combine procedure chosen by the destination's compositing flags).
// k is the mask byte (bits 24-31) of a row the caller names.
#pragma once

#include "engine/foundation/types.h"

class picture;
class user_mask;
struct BrushStateRec;

// Writes `count` pixels of `source` into row y of `destination` from column x, clipped to the picture
// (a negative x skips the first -x source pixels); a count below 1 or a row outside writes nothing.
// With use_grain the source row is first tinted toward the brush colour (rewritten in place). Into the
// picture, k comes from the destination's canvas row (picture layer type 5, through the host) when the
// layer-mask flag is set. into_mask paints the selected mask instead, by the straight copy's mask rule.
void output_image_hose_span(picture* destination, UInt32* source, int x, int y, int count, bool into_mask,
                            bool use_grain, bool use_opacity);

// --- Rules shared with structured cloning ---

// The brush state the image hose reads: the engine's (pBSR) once the host tables are in place, else BSR.
const BrushStateRec& hose_brush_state();

// The mask a dab paints instead of the picture: the active canvas's selected mask when its kind is 2, 3
// or 4 and it has a valid plane; else null.
user_mask* hose_selected_mask();

// Each pixel keeps its mask byte and takes mix_colors(brush colour, pixel, grain16): zero grain gives the
// brush colour, full grain the pixel's own.
void tint_toward_brush(UInt32* row, int count);

// Combines count source pixels into the destination row d by the rules above; k_row gives k for mask
// modes 2 and 3 (it may be d itself: each k is read before its pixel changes).
void combine_hose_row(picture* destination, UInt32* d, const UInt32* s, const UInt32* k_row, int count,
                      bool use_opacity);

// The mask rule: the low byte of every source pixel becomes its luminance
// L = (30 red + 59 green + 11 blue + 50) / 100 (moved toward the brush colour's luminance by the grain when
// use_grain); the mask row at (y, x) is read into bits 24-31 of `work`, each mask byte m moves toward L
// by the source's opacity (255 - source mask, scaled by the float-combine opacity when use_opacity:
// m + ((a * (L - m) + 0x4000) >> 15) with a = ((v << 8) + v) >> 1; v = 255 without opacity copies L),
// and the row is written back. `work` holds at least count pixels.
void paint_hose_mask_row(user_mask* mask, UInt32* source, UInt32* work, int y, int x, int count, bool use_grain,
                         bool use_opacity);
