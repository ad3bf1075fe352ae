/*
 * Blends a span of destination pixels toward the source pixels at the same positions. Each entry
 * point builds a method struct around SourceBlend, which carries the source row and the clone
 * flags, and adds its own weight formulas. run_clone then picks the mode and the path and starts
 * the span. The weights are 1.15 fractions, so 32767 is as good as full strength.
 */
#include "engine/methods/pixel/clone_methods.h"

#include "engine/brush/definition/brush_definition.h"

namespace clone_pixels {

SourceBlend source_blend(const VectorBrushMessage* msg) {
  return {{}, msg->src, (bdef.clone_flags & kCloneObeySourceSelection) != 0,
          (bdef.clone_flags & kCloneCopySourceSelection) != 0};
}

}  // namespace clone_pixels

namespace {

using clone_pixels::SourceBlend;
using pixel_frame::kNoEffect;

UInt16 u16(UInt32 v) { return static_cast<UInt16>(v); }

struct CloneFlatOverwrite : SourceBlend {
  UInt16 full;
  UInt32 x16447;
  // Under obey source selection a source pixel masked by half or more is not painted at all.
  bool hidden(SInt32 i) const { return obey && (src[i] >> 24) >= 128; }
  SInt32 strength1(SInt32 i) const { return hidden(i) ? kNoEffect : full; }
  SInt32 strength2(SInt32 i, SInt32 m) const {
    // The 64 is half of the 128 the shift divides by, so the weight rounds to nearest: m 128 with
    // x16447 16447 gives 16447, about half strength.
    return hidden(i) ? kNoEffect : u16((static_cast<UInt32>(m) * x16447 + 64) >> 7);
  }
};

struct ClonePenOpacity : SourceBlend {
  const UInt8* dab;
  UInt32 x16447, x516;
  SInt32 strength1(SInt32 i) const { return obeyed(i, u16((dab[i] * x16447 + 64) >> 7)); }
  SInt32 strength2(SInt32 i, SInt32 m) const {
    return obeyed(i, u16((dab[i] * static_cast<UInt32>(m) * x516 + 512) >> 10));
  }
};

struct GrainCloneOpacity : SourceBlend {
  const UInt8* dab;
  const UInt8* grain;
  SInt32 amount;
  UInt32 x516, x257;
  // The amount sets how deep the grain bites: grain 155 at 32768 (one half) gives 255 - 50 = 205,
  // and amount 0 gives 255 for any grain.
  UInt32 g2(SInt32 i) const { return u16(static_cast<SInt16>(255 - (((255 - grain[i]) * amount) >> 16))); }
  SInt32 strength1(SInt32 i) const { return obeyed(i, u16((dab[i] * g2(i) * x516 + 512) >> 10)); }
  SInt32 strength2(SInt32 i, SInt32 m) const {
    // Three full bytes times an x257 of 257 make 4,261,413,375, which overflows a signed 32-bit
    // product, hence the cast on the first factor.
    return obeyed(i, u16((static_cast<UInt32>(m) * dab[i] * g2(i) * x257) >> 17));
  }
};

// Copy source selection keeps mode 1 off the transparency path; in modes 2 and 3 on a layer the flat
// method goes by `into_layer` alone, the others need it to be exactly 1 and copy source selection off.
template <class Method>
void run_clone(Method& method, VectorBrushMessage* msg, BrushStateRec* state, bool flat) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  // The copied mask byte comes from plain_mask, which serves the plain path, so copy source
  // selection has to turn the transparency path off.
  const bool in_mode1 = state->into_layer != 0 && !method.copy;
  const bool in_layer = flat ? state->into_layer != 0 : state->into_layer == 1 && !method.copy;
  pixel_frame::run_span(method, msg, mode, pixel_frame::usual_path(mode, msg, in_mode1, in_layer));
}

}  // namespace

void clone_flat_overwrite(VectorBrushMessage* msg, BrushStateRec* state) {
  CloneFlatOverwrite method{clone_pixels::source_blend(msg), u16(state->opacity_clamped >> 1),
                            u16(static_cast<UInt16>(state->opacity_x16447))};
  run_clone(method, msg, state, true);
}

void clone_pen_opacity(VectorBrushMessage* msg, BrushStateRec* state) {
  ClonePenOpacity method{clone_pixels::source_blend(msg), msg->dab, static_cast<UInt16>(state->opacity_x16447),
                         static_cast<UInt16>(state->opacity_x516)};
  run_clone(method, msg, state, false);
}

void grain_clone_opacity(VectorBrushMessage* msg, BrushStateRec* state) {
  GrainCloneOpacity method{clone_pixels::source_blend(msg), msg->dab, msg->grain, state->grain,
                           static_cast<UInt16>(state->opacity_x516), static_cast<UInt16>(state->opacity_x257)};
  run_clone(method, msg, state, false);
}
