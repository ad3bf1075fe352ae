// The frame every pixel method shares.
//
// A pixel method rewrites one span of 32-bit pixels (mask byte, red, green, blue) in place, called through
// `vectorproc` once per span with the span message and the brush state. Per pixel:
// 1. A pixel whose dab byte is 0 stays unchanged.
// 2. The method's 15-bit weight w (0 keeps the pixel) comes from the dab byte, its other inputs and, in
//    mask modes 2 and 3, the mask value m: the mask byte of the destination pixel when strokes paint into
//    the canvas, of the mask row's pixel when they paint into a layer. Mode 3 uses 255 - m where mode 2
//    uses m, so a method gives one rule for mode 2. A mode other than 1, 2 or 3 changes nothing.
// 3. Each channel c moves toward the brush colour's channel t: c + ((w * (t - c) + k) >> 15), signed, with
//    the method's rounding term k; the mask byte stays as it was.
// 4. On a transparency-encoded layer (the state's `into_layer`: in mode 1 whatever the target, in modes 2
//    and 3 only when strokes paint into a layer) the pixel is opened with trans_mask_load at coverage
//    w >> 7 (a weight below 128 leaves it entirely unchanged), blended over white and closed again with
//    trans_mask_store, its transparency reduced by the coverage.
#pragma once

#include "engine/brush/store/brush_state.h"
#include "engine/methods/pixel/transparency_codec.h"
#include "engine/picture/selection/masks.h"

// True while strokes paint into a layer (a drawing picture that is not the canvas itself).
bool painting_into_layer();

// One channel of step 3.
inline SInt32 blend_channel(SInt32 c, SInt32 target, SInt32 w, SInt32 k) { return c + ((w * (target - c) + k) >> 15); }

namespace pixel_frame {

// Method interface, per pixel i of the span with a nonzero dab byte:
//   UInt16 weight1(SInt32 i) const             the mode-1 weight
//   UInt16 weight2(SInt32 i, SInt32 m) const   the mode-2 weight for mask value m (mode 3 passes 255 - m)
//   SInt32 rounding()                          k for a pixel about to be blended
template <int kMode, bool kTransparent, class Method>
void walk_span(Method& method, VectorBrushMessage* msg, const UInt32* mask_row, SInt32 rc, SInt32 gc, SInt32 bc) {
  UInt32* dst = msg->dst;
  const UInt8* dab = msg->dab;
  const SInt32 count = msg->count;
  for (SInt32 i = 0; i < count; ++i) {
    if (dab[i] == 0) continue;
    SInt32 w;
    if constexpr (kMode == 1) {
      w = method.weight1(i);
    } else {
      const SInt32 m = static_cast<SInt32>(mask_row[i] >> 24);
      w = method.weight2(i, kMode == 3 ? 255 - m : m);
    }
    if constexpr (kTransparent) {
      SInt16 m, r, g, b;
      if (!trans_mask_load(dst[i], w >> 7, m, r, g, b)) continue;
      const SInt32 k = method.rounding();
      trans_mask_store(&dst[i], m, blend_channel(r, rc, w, k), blend_channel(g, gc, w, k), blend_channel(b, bc, w, k));
    } else {
      const UInt32 p = dst[i];
      const SInt32 k = method.rounding();
      const UInt32 r = static_cast<UInt32>(blend_channel(static_cast<SInt32>((p >> 16) & 0xFF), rc, w, k));
      const UInt32 g = static_cast<UInt32>(blend_channel(static_cast<SInt32>((p >> 8) & 0xFF), gc, w, k));
      const UInt32 b = static_cast<UInt32>(blend_channel(static_cast<SInt32>(p & 0xFF), bc, w, k));
      dst[i] = (p & 0xFF000000) | r << 16 | g << 8 | b;
    }
  }
}

}  // namespace pixel_frame

// Runs a method over the span of msg by the frame above.
template <class Method>
void run_pixel_method(Method& method, VectorBrushMessage* msg, BrushStateRec* state) {
  using pixel_frame::walk_span;
  const int mode = msg->mode & kVbmMaskModeBits;
  if (mode < 1 || mode > 3) return;
  const bool layer = painting_into_layer();
  const bool transparent = state->into_layer != 0 && (mode == 1 || layer);
  const UInt32* mask_row = layer ? msg->mask : msg->dst;
  const SInt32 rc = (state->cur_color >> 16) & 0xFF, gc = (state->cur_color >> 8) & 0xFF, bc = state->cur_color & 0xFF;
  if (transparent) {
    if (mode == 1) walk_span<1, true>(method, msg, mask_row, rc, gc, bc);
    else if (mode == 2) walk_span<2, true>(method, msg, mask_row, rc, gc, bc);
    else walk_span<3, true>(method, msg, mask_row, rc, gc, bc);
  } else {
    if (mode == 1) walk_span<1, false>(method, msg, mask_row, rc, gc, bc);
    else if (mode == 2) walk_span<2, false>(method, msg, mask_row, rc, gc, bc);
    else walk_span<3, false>(method, msg, mask_row, rc, gc, bc);
  }
}
