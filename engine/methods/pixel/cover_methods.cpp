/*
 * Blends a span toward the brush colour with a weight made from coverage, paper grain, or neither.
 * Each entry point packs its inputs into a method struct and passes it to run_pixel_method, which
 * gets the weight from weight1 or weight2 and the rounding term from the struct too. Pen opacity
 * alone carries changing state, a run of dither tokens that must be taken before the span and
 * returned after it.
 */
#include "engine/methods/pixel/cover_methods.h"

#include "engine/core/engine_globals.h"
#include "engine/methods/pixel/pixel_method_frame.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/compositing/random_data.h"
#include "engine/picture/model/picture_model.h"

// Without a drawing picture the answer is false, as it is when the drawing picture is the drawing
// buffer itself.
bool painting_into_layer() {
  return main_drawing_picture != nullptr && main_drawing_picture != static_cast<picture*>(main_drawing_buffer);
}

namespace {

// One half in the 15-bit fraction of the weights, added before the shift so that the blend rounds
// to nearest.
constexpr SInt32 kHalf = 0x4000;

UInt16 u16(SInt32 v) { return static_cast<UInt16>(v); }

struct FlatOverwrite {
  UInt16 full, x257;
  UInt16 weight1(SInt32) const { return full; }
  UInt16 weight2(SInt32, SInt32 m) const { return u16((m * x257) >> 1); }
  SInt32 rounding() const { return kHalf; }
};

struct PenOpacity {
  const UInt8* dab;
  SInt32 x16447, x516;
  DitherTokens dither;
  UInt16 weight1(SInt32 i) const { return u16((dab[i] * x16447 + 64) >> 7); }
  // The product is signed, so x516 has to stay small: at 516 it peaks at 33,552,900, and full dab
  // and mask give 32767.
  UInt16 weight2(SInt32 i, SInt32 m) const { return u16((dab[i] * m * x516 + 512) >> 10); }
  // Not const, unlike the rounding of the other methods, because each call moves this struct's own
  // token state on.
  SInt32 rounding() { return dither.next(); }
  void roundings(const UInt8* gate, SInt32 n, SInt32* k) { dither.fill(gate, n, k); }
};

struct GrainFlatOpacity {
  const UInt8* grain;
  SInt32 x16447, x516;
  UInt16 weight1(SInt32 i) const { return u16((grain[i] * x16447 + 64) >> 7); }
  UInt16 weight2(SInt32 i, SInt32 m) const { return u16((m * grain[i] * x516 + 512) >> 10); }
  SInt32 rounding() const { return kHalf; }
};

struct GrainPenOpacity {
  const UInt8* dab;
  const UInt8* grain;
  SInt32 amount, x516;
  UInt32 x257;
  // The grain byte with its depth scaled by the grain amount: 255 (no effect) at amount 0.
  SInt32 g2(SInt32 i) const { return static_cast<SInt16>(255 - (((255 - grain[i]) * amount) >> 16)); }
  UInt16 weight1(SInt32 i) const { return u16((dab[i] * g2(i) * x516 + 512) >> 10); }
  UInt16 weight2(SInt32 i, SInt32 m) const {
    return u16((static_cast<UInt32>(m) * dab[i] * static_cast<UInt32>(g2(i)) * x257) >> 17);
  }
  SInt32 rounding() const { return kHalf; }
};

}  // namespace

void flat_overwrite(VectorBrushMessage* msg, BrushStateRec* state) {
  FlatOverwrite method{u16(state->opacity_clamped >> 1), static_cast<UInt16>(state->opacity_x257)};
  run_pixel_method(method, msg, state);
}

void pen_opacity(VectorBrushMessage* msg, BrushStateRec* state) {
  IRandomData* dither = RIP_instance()->GetRandomData();
  PenOpacity method{msg->dab, static_cast<UInt16>(state->opacity_x16447), static_cast<UInt16>(state->opacity_x516),
                    dither->take_tokens()};
  run_pixel_method(method, msg, state);
  // The struct's token state has moved on during the span, so it goes back to its source here; a
  // return added before this line would skip that.
  dither->return_tokens(method.dither);
}

void grain_flat_opacity(VectorBrushMessage* msg, BrushStateRec* state) {
  GrainFlatOpacity method{msg->grain, static_cast<UInt16>(state->opacity_x16447),
                          static_cast<UInt16>(state->opacity_x516)};
  run_pixel_method(method, msg, state);
}

void grain_pen_opacity(VectorBrushMessage* msg, BrushStateRec* state) {
  GrainPenOpacity method{msg->dab, msg->grain, state->grain, static_cast<UInt16>(state->opacity_x516),
                         static_cast<UInt16>(state->opacity_x257)};
  run_pixel_method(method, msg, state);
}
