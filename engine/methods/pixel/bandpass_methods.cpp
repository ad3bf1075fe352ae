/*
 * Runs six pixel methods over a span of a dab, letting paper grain or a coverage band decide where
 * paint lands. Each entry point asks mask_mode for the mode, returns at 0, fills a small method
 * struct from the message and the brush state, and hands it to pixel_frame::run_span. Per pixel
 * the struct supplies a strength or kNoEffect, and its mix turns that strength into new channel
 * values. Threshold and Bandpass hold the landing rules; the structs built on them add the blend.
 */
#include "engine/methods/pixel/bandpass_methods.h"

#include "engine/methods/pixel/clone_methods.h"
#include "engine/methods/pixel/pixel_method_frame.h"
#include "engine/methods/pixel/subtractive_methods.h"

namespace {

using pixel_frame::kNoEffect;
using pixel_frame::KeepsMask;

// The threshold rule: the full effect (strength 0, unused) where the scaled coverage reaches the grain.
struct Threshold {
  const UInt8* dab;
  const UInt8* grain;
  UInt32 g16, g257;
  // The shift binds before the comparison. With g16 at 8192 the scaled coverage equals the dab
  // byte, so dab 100 paints where the grain is 100 or less.
  SInt32 strength1(SInt32 i) const { return (dab[i] * g16) >> 13 >= grain[i] ? 0 : kNoEffect; }
  SInt32 strength2(SInt32 i, SInt32 mw) const {
    // A fully masked pixel must leave here: its product is 0, which would still reach a grain byte
    // of 0 and paint at full effect.
    if (mw == 0) return kNoEffect;
    // Unsigned, because a product as large as 255 * 255 * 65535 = 4,261,413,375 fits 32 bits only
    // without a sign.
    return (static_cast<UInt32>(mw) * dab[i] * g257) >> 13 >= grain[i] ? 0 : kNoEffect;
  }
};

// The bandpass rule: v = min(8 * e, 255) for e = k - (g >> 3) > 0, or kNoEffect. Without grain, e = k.
struct Bandpass {
  const UInt8* dab;
  const UInt8* grain;  // null: no grain
  UInt32 g16, g257;
  SInt32 band(SInt32 i, SInt32 k) const {
    // The grain counts in 32 steps, 0 to 31. For k 40 and grain 200, e is 40 - 25 = 15 and the
    // value 120; from k 63 up the value is 255 on any grain.
    const SInt32 e = grain ? k - (grain[i] >> 3) : k;
    if (e <= 0) return kNoEffect;
    return e >= 32 ? 255 : 8 * e;
  }
  SInt32 value1(SInt32 i) const { return band(i, static_cast<SInt32>((dab[i] * g16) >> 16)); }
  SInt32 value2(SInt32 i, SInt32 mw) const {
    return band(i, static_cast<SInt32>((dab[i] * static_cast<UInt32>(mw) * g257) >> 16));
  }
};

Threshold threshold_of(const VectorBrushMessage* msg, const BrushStateRec* state) {
  return {msg->dab, msg->grain, state->grain_clamped, static_cast<UInt16>(state->grain_x257)};
}
Bandpass bandpass_of(const VectorBrushMessage* msg, const BrushStateRec* state, bool with_grain) {
  return {msg->dab, with_grain ? msg->grain : nullptr, state->grain_clamped, static_cast<UInt16>(state->grain_x257)};
}

// Opacity weight of a band value: w = (v * opacity_x257) >> 1.
struct BandWeight {
  Bandpass band;
  UInt32 x257;
  // Tests v first so that kNoEffect, which is negative, passes through instead of becoming a large
  // unsigned weight. For v 120 and x257 257 the weight is 30840 >> 1 = 15420.
  SInt32 weight(SInt32 v) const { return v < 0 ? kNoEffect : static_cast<UInt16>((static_cast<UInt32>(v) * x257) >> 1); }
  SInt32 strength1(SInt32 i) const { return weight(band.value1(i)); }
  SInt32 strength2(SInt32 i, SInt32 mw) const { return weight(band.value2(i, mw)); }
};

struct ThresholdOverwrite : Threshold {
  SInt32 colour[3];
  // On a layer the pixel becomes the brush colour, fully visible, whatever it was.
  static int coverage(SInt32) { return 255; }
  static SInt32 stored_mask(SInt32) { return 0; }
  static UInt32 plain_mask(SInt32, UInt32 p) { return p & 0xFF000000; }
  void mix(SInt32, SInt32, UInt32, SInt32 (&c)[3]) const {
    for (int j = 0; j < 3; ++j) c[j] = colour[j];
  }
};

struct ThresholdSubtractive : Threshold {
  SubtractiveTables t;
  UInt32 k[3];  // the brush absorptions scaled by the opacity
  static int coverage(SInt32) { return 255; }
  static SInt32 stored_mask(SInt32) { return 0; }
  static UInt32 plain_mask(SInt32, UInt32 p) { return p & 0xFF000000; }
  void mix(SInt32, SInt32, UInt32, SInt32 (&c)[3]) const {
    // Dye adds up as absorption, and density turns the sum back into a channel value. The sum is
    // not clamped, so the table must cover the largest absorption plus the largest k.
    for (int j = 0; j < 3; ++j) c[j] = t.density[static_cast<UInt32>(t.absorption[c[j]]) + k[j]];
  }
};

struct BandpassOpacity : BandWeight, KeepsMask {
  SInt32 colour[3];
  void mix(SInt32, SInt32 w, UInt32, SInt32 (&c)[3]) const { pixel_frame::blend_toward(colour, w, c); }
};

struct CloneBandpassOpacity : clone_pixels::SourceBlend {
  BandWeight weights;
  SInt32 strength1(SInt32 i) const {
    const SInt32 w = weights.strength1(i);
    // A negative result must bypass obeyed, whose unsigned arithmetic would turn it into a
    // strength of 0 or more and paint a pixel the grain left out.
    return w < 0 ? w : obeyed(i, w);
  }
  SInt32 strength2(SInt32 i, SInt32 mw) const {
    const SInt32 w = weights.strength2(i, mw);
    return w < 0 ? w : obeyed(i, w);
  }
};

struct BandpassSubtractive : KeepsMask {
  Bandpass band;
  UInt32 x257;
  SubtractiveTables t;
  UInt32 k[3];  // the brush absorptions
  // Not halved like the opacity weight: v 255 with x257 257 gives 65535, the full 16 bits, and
  // coverage takes its top byte, 255.
  SInt32 strength(SInt32 v) const { return v < 0 ? kNoEffect : static_cast<UInt16>(x257 * static_cast<UInt32>(v)); }
  SInt32 strength1(SInt32 i) const { return strength(band.value1(i)); }
  SInt32 strength2(SInt32 i, SInt32 mw) const { return strength(band.value2(i, mw)); }
  static int coverage(SInt32 f) { return f >> 8; }
  void mix(SInt32, SInt32 f, UInt32, SInt32 (&c)[3]) const {
    // The added dye follows the strength: k 1000 at f 32768 adds 500 to the channel's absorption.
    for (int j = 0; j < 3; ++j)
      c[j] = t.density[static_cast<UInt32>(t.absorption[c[j]]) + ((k[j] * static_cast<UInt32>(f)) >> 16)];
  }
};

// The usual paths: the transparency path wherever `into_layer` asks for it.
template <class Method>
void run_usual(Method& method, VectorBrushMessage* msg, int mode, const BrushStateRec* state) {
  const bool transparency = state->into_layer != 0;
  pixel_frame::run_span(method, msg, mode, pixel_frame::usual_path(mode, msg, transparency, transparency));
}

void absorptions(const SubtractiveTables& t, UInt32 colour, UInt32 (&k)[3]) {
  SInt32 c[3];
  pixel_frame::channels_of(colour, c);
  for (int j = 0; j < 3; ++j) k[j] = static_cast<UInt32>(t.absorption[c[j]]);
}

void run_bandpass_subtractive(VectorBrushMessage* msg, BrushStateRec* state, bool with_grain) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  BandpassSubtractive method{{}, bandpass_of(msg, state, with_grain), static_cast<UInt16>(state->opacity_x257),
                             subtractive_tables(state), {}};
  // Reads method.t, so it must follow the construction above; until it runs, k is all zeros and
  // mix would add no dye.
  absorptions(method.t, state->cur_color, method.k);
  run_usual(method, msg, mode, state);
}

}  // namespace

void grain_threshold_overwrite(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  ThresholdOverwrite method{threshold_of(msg, state), {}};
  pixel_frame::channels_of(state->cur_color, method.colour);
  run_usual(method, msg, mode, state);
}

void grain_threshold_subtractive(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  ThresholdSubtractive method{threshold_of(msg, state), subtractive_tables(state), {}};
  // Fills k afresh for this span, so the scaling below starts from unscaled absorptions: 2000 at
  // opacity_clamped 32768 becomes 1000.
  absorptions(method.t, state->cur_color, method.k);
  // The opacity is applied once to the absorptions: K = (A * opacity_clamped) >> 16.
  for (UInt32& k : method.k) k = static_cast<UInt32>((static_cast<SInt32>(k) * state->opacity_clamped) >> 16);
  if (mode == 3) {
    // Mode 3 weighs by the destination's own mask byte in the canvas and in a layer, always plainly.
    pixel_frame::run_span(method, msg, mode, pixel_frame::SpanPath{false, msg->dst});
    return;
  }
  run_usual(method, msg, mode, state);
}

void grain_bandpass_opacity(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  BandpassOpacity method{{bandpass_of(msg, state, true), static_cast<UInt16>(state->opacity_x257)}, {}, {}};
  pixel_frame::channels_of(state->cur_color, method.colour);
  run_usual(method, msg, mode, state);
}

void grain_clone_bandpass_opacity(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  CloneBandpassOpacity method{clone_pixels::source_blend(msg),
                              {bandpass_of(msg, state, true), static_cast<UInt16>(state->opacity_x257)}};
  // Copy source selection keeps every span off the transparency path.
  const bool transparency = state->into_layer != 0 && !method.copy;
  pixel_frame::run_span(method, msg, mode, pixel_frame::usual_path(mode, msg, transparency, transparency));
}

void grain_bandpass_subtractive(VectorBrushMessage* msg, BrushStateRec* state) {
  run_bandpass_subtractive(msg, state, true);
}

void bandpass_subtractive(VectorBrushMessage* msg, BrushStateRec* state) { run_bandpass_subtractive(msg, state, false); }
