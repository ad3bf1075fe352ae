// The frame every pixel method shares.
//
// A pixel method rewrites one span of 32-bit pixels (mask byte, red, green, blue) in place, called through
// `vectorproc` once per span with the span message and the brush state. Per pixel:
// 1. A pixel whose dab byte is 0 stays unchanged.
// 2. The method's strength (a 15-bit weight w for the blending methods, 0 keeps the pixel) comes from the
//    dab byte, its other inputs and, in mask modes 2 and 3, the mask value m: the mask byte of the
//    destination pixel when strokes paint into the canvas, of the mask row's pixel when they paint into a
//    layer. Mode 3 uses 255 - m where mode 2 uses m, so a method gives one rule for mode 2. A mode other
//    than 1, 2 or 3 changes nothing. A method may answer "no effect" for a pixel, which then stays.
// 3. The method combines the pixel's channels with its target; for the blending methods each channel c
//    moves toward the target's channel t: c + ((w * (t - c) + k) >> 15), signed, with the method's
//    rounding term k; the mask byte stays as it was unless the method says otherwise.
// 4. On a transparency-encoded layer (the state's `into_layer`: in mode 1 whatever the target, in modes 2
//    and 3 only when strokes paint into a layer) the pixel is opened with trans_mask_load at the method's
//    coverage (w >> 7 for the blending methods: a weight below 128 leaves the pixel entirely unchanged),
//    combined over white and closed again with trans_mask_store, its transparency reduced by the coverage.
//    Some methods narrow the choice of this path; each says how.
#pragma once

#include "engine/brush/store/brush_state.h"
#include "engine/foundation/colour/transparency_codec.h"
#include "engine/picture/selection/masks.h"

// True while strokes paint into a layer (a drawing picture that is not the canvas itself).
bool painting_into_layer();

// One channel of step 3.
inline SInt32 blend_channel(SInt32 c, SInt32 target, SInt32 w, SInt32 k) { return c + ((w * (target - c) + k) >> 15); }

namespace pixel_frame {

// A strength that leaves the pixel as it is.
inline constexpr SInt32 kNoEffect = -1;

// The mask mode of the message (1, 2 or 3), or 0 when its mode word names none.
inline int mask_mode(const VectorBrushMessage* msg) {
  const int mode = msg->mode & kVbmMaskModeBits;
  return mode >= 1 && mode <= 3 ? mode : 0;
}

// Method interface, per pixel i of the span with a nonzero dab byte:
//   SInt32 strength1(SInt32 i)                    the mode-1 strength (0 or more), or kNoEffect
//   SInt32 strength2(SInt32 i, SInt32 mw)         the mode-2 strength for mask weight mw (mode 3 passes
//                                                 255 - m), or kNoEffect
//   int coverage(SInt32 s)                        the transparency coverage (0 to 255) of strength s
//   void mix(SInt32 i, SInt32 s, UInt32 p, SInt32 (&c)[3])
//                                                 combines the red, green and blue c of pixel p (decoded
//                                                 over white on the transparency path) with the target
//   UInt32 plain_mask(SInt32 i, UInt32 p)         the mask bits (24-31) the plain path writes
//   SInt32 stored_mask(SInt32 loaded)             the mask the transparency path stores, given the one
//                                                 trans_mask_load produced
template <int kMode, bool kTransparent, class Method>
void walk_span(Method& method, VectorBrushMessage* msg, const UInt32* mask_row) {
  UInt32* dst = msg->dst;
  const UInt8* dab = msg->dab;
  const SInt32 count = msg->count;
  for (SInt32 i = 0; i < count; ++i) {
    if (dab[i] == 0) continue;
    SInt32 s;
    if constexpr (kMode == 1) {
      s = method.strength1(i);
    } else {
      const SInt32 m = static_cast<SInt32>(mask_row[i] >> 24);
      s = method.strength2(i, kMode == 3 ? 255 - m : m);
    }
    if (s < 0) continue;
    if constexpr (kTransparent) {
      SInt16 m, r, g, b;
      if (!trans_mask_load(dst[i], method.coverage(s), m, r, g, b)) continue;
      SInt32 c[3] = {r, g, b};
      method.mix(i, s, dst[i], c);
      trans_mask_store(&dst[i], method.stored_mask(m), c[0], c[1], c[2]);
    } else {
      const UInt32 p = dst[i];
      SInt32 c[3] = {static_cast<SInt32>((p >> 16) & 0xFF), static_cast<SInt32>((p >> 8) & 0xFF),
                     static_cast<SInt32>(p & 0xFF)};
      method.mix(i, s, p, c);
      dst[i] = method.plain_mask(i, p) | static_cast<UInt32>(c[0]) << 16 | static_cast<UInt32>(c[1]) << 8 |
               static_cast<UInt32>(c[2]);
    }
  }
}

// How one span is painted: on the transparency path or the plain one, and the row whose mask bytes give m.
struct SpanPath {
  bool transparent;
  const UInt32* mask_row;
};

// The usual choice for mask mode `mode`: m from the destination on the canvas, from the mask row in a
// layer; the transparency path in mode 1 when `in_mode1`, in modes 2 and 3 when strokes paint into a
// layer and `in_layer` (never on the canvas).
inline SpanPath usual_path(int mode, const VectorBrushMessage* msg, bool in_mode1, bool in_layer) {
  const bool layer = painting_into_layer();
  return {mode == 1 ? in_mode1 : layer && in_layer, layer ? msg->mask : msg->dst};
}

// Runs the method over the span by mask mode and path, one loop per combination.
template <class Method>
void run_span(Method& method, VectorBrushMessage* msg, int mode, SpanPath path) {
  if (path.transparent) {
    if (mode == 1) walk_span<1, true>(method, msg, path.mask_row);
    else if (mode == 2) walk_span<2, true>(method, msg, path.mask_row);
    else if (mode == 3) walk_span<3, true>(method, msg, path.mask_row);
  } else {
    if (mode == 1) walk_span<1, false>(method, msg, path.mask_row);
    else if (mode == 2) walk_span<2, false>(method, msg, path.mask_row);
    else if (mode == 3) walk_span<3, false>(method, msg, path.mask_row);
  }
}

// Pieces most methods share: the pixel keeps its mask byte on the plain path, the transparency path
// stores the mask trans_mask_load produced, and the coverage of a 15-bit weight is w >> 7.
struct KeepsMask {
  static UInt32 plain_mask(SInt32, UInt32 p) { return p & 0xFF000000; }
  static SInt32 stored_mask(SInt32 loaded) { return loaded; }
  static int coverage(SInt32 w) { return w >> 7; }
};

// Each channel blended toward target t by the weight with rounding 0x4000.
inline void blend_toward(const SInt32 (&t)[3], SInt32 w, SInt32 (&c)[3]) {
  for (int j = 0; j < 3; ++j) c[j] = blend_channel(c[j], t[j], w, 0x4000);
}

// The red, green and blue of a pixel word.
inline void channels_of(UInt32 p, SInt32 (&c)[3]) {
  c[0] = static_cast<SInt32>((p >> 16) & 0xFF);
  c[1] = static_cast<SInt32>((p >> 8) & 0xFF);
  c[2] = static_cast<SInt32>(p & 0xFF);
}

// A method given by its weights (weight1, weight2 and rounding, as the cover methods write them) that
// blends toward the brush colour.
template <class Weights>
struct TowardBrushColour : KeepsMask {
  Weights& weights;
  SInt32 target[3];
  SInt32 strength1(SInt32 i) { return weights.weight1(i); }
  SInt32 strength2(SInt32 i, SInt32 mw) { return weights.weight2(i, mw); }
  void mix(SInt32, SInt32 w, UInt32, SInt32 (&c)[3]) {
    const SInt32 k = weights.rounding();
    for (int j = 0; j < 3; ++j) c[j] = blend_channel(c[j], target[j], w, k);
  }
};

}  // namespace pixel_frame

namespace pixel_frame {

// Narrows [first, end) of a dab row to its nonzero bytes: first moves past the zero bytes at the start,
// end back over those at the end (first == end when all are zero). Zero bytes are skipped eight at a time.
void nonzero_extent(const UInt8* dab, SInt32& first, SInt32& end);

// Step 3 on the plain path for `count` pixels at once: each channel c of dst[i] becomes
// blend_channel(c, target, w[i], k[i]) and the mask byte stays. A pixel with w[i] = k[i] = 0 keeps its
// value: c + ((0 * (t - c) + 0) >> 15) = c.
void blend_span_toward(UInt32* dst, const SInt32* w, const SInt32* k, SInt32 count, const SInt32 (&target)[3]);

// Mode 1 on the plain path in passes over runs of the span: the weight of each pixel with a nonzero dab
// byte, then its rounding term in pixel order (so the dither tokens fall as walk_span draws them), 0 and 0
// for the other pixels; then blend_span_toward over the run. The zero dab bytes at either end of the span are skipped outright.
template <class Weights>
void blend_mode1_plain(Weights& weights, VectorBrushMessage* msg, const SInt32 (&target)[3]) {
  const UInt8* dab = msg->dab;
  SInt32 first = 0, end = msg->count;
  nonzero_extent(dab, first, end);
  // A local copy, so that the weights' fields stay in registers while w and k are written.
  Weights local = weights;
  constexpr SInt32 kRun = 256;
  SInt32 w[kRun], k[kRun];
  for (SInt32 start = first; start < end; start += kRun) {
    const SInt32 n = end - start < kRun ? end - start : kRun;
    const UInt8* d = dab + start;
    for (SInt32 j = 0; j < n; ++j) {
      const SInt32 weight = local.weight1(start + j);
      w[j] = d[j] != 0 ? weight : 0;
    }
    if constexpr (requires { local.roundings(d, n, k); })
      local.roundings(d, n, k);
    else
      for (SInt32 j = 0; j < n; ++j) k[j] = d[j] != 0 ? local.rounding() : 0;
    blend_span_toward(msg->dst + start, w, k, n, target);
  }
  weights = local;
}

}  // namespace pixel_frame

// Runs a method given by its weights over the span of msg by the frame above, blending toward the brush
// colour. Weights interface, per pixel i with a nonzero dab byte:
//   UInt16 weight1(SInt32 i)                the mode-1 weight
//   UInt16 weight2(SInt32 i, SInt32 m)      the mode-2 weight for mask value m (mode 3 passes 255 - m)
//   SInt32 rounding()                       k for a pixel about to be blended
// and optionally, for mode 1 on the plain path:
//   void roundings(const UInt8* dab, SInt32 n, SInt32* k)
//                                           k for each of n pixels, rounding() in turn where dab[j] != 0,
//                                           0 elsewhere
template <class Weights>
void run_pixel_method(Weights& weights, VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  pixel_frame::TowardBrushColour<Weights> method{{}, weights, {}};
  pixel_frame::channels_of(state->cur_color, method.target);
  const bool transparency = state->into_layer != 0;
  const pixel_frame::SpanPath path = pixel_frame::usual_path(mode, msg, transparency, transparency);
  if (mode == 1 && !path.transparent) return pixel_frame::blend_mode1_plain(weights, msg, method.target);
  pixel_frame::run_span(method, msg, mode, path);
}
