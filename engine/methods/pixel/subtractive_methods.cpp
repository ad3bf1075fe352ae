/*
 * Mixes the brush colour into pixels like a dye: the brush's absorptions, scaled by a per-pixel
 * strength, are added to the pixel's own and the sums are turned back into channels through the
 * density table. run_dye gathers the mode, tables, brush absorptions and path, then run_span asks
 * the strength object for s and calls mix for each pixel it paints.
 */
#include "engine/methods/pixel/subtractive_methods.h"

#include "engine/foundation/colour/mixing_tables.h"
#include "engine/methods/pixel/pixel_method_frame.h"

SubtractiveTables subtractive_tables(const BrushStateRec* state) {
  // The tables are taken as a pair: if the state lacks either one, both come from Renderer, so
  // tables of different origin are not combined.
  if (state->absorption_table && state->density_table) return {state->absorption_table, state->density_table};
  return {Renderer::getAbsorptionTable(), Renderer::getDensityTable()};
}

namespace {

using pixel_frame::KeepsMask;

// The dye mix shared by both methods; `Strength` gives s per mode.
template <class Strength>
struct Dye : KeepsMask {
  Strength strength;
  SubtractiveTables t;
  UInt32 k[3];  // the brush colour's absorptions
  SInt32 strength1(SInt32 i) const { return strength.mode1(i); }
  SInt32 strength2(SInt32 i, SInt32 m) const { return strength.mode2(i, m); }
  // Replaces the shift by 7 inherited from KeepsMask: s has 16 bits, not 15, so 65535 must give
  // 255 rather than 511.
  static int coverage(SInt32 s) { return s >> 8; }
  void mix(SInt32, SInt32 s, UInt32, SInt32 (&c)[3]) const {
    for (int j = 0; j < 3; ++j)
      c[j] = t.density[static_cast<UInt32>(t.absorption[c[j]]) + ((k[j] * static_cast<UInt32>(s)) >> 16)];
  }
};

struct PenStrength {
  const UInt8* dab;
  UInt32 o16, x258;
  // A full dab byte at o16 = 0x8000 gives 65535 * 32768 >> 16 = 32767, about half strength. The
  // unsigned 16-bit result cannot be mistaken for kNoEffect.
  SInt32 mode1(SInt32 i) const { return static_cast<UInt16>((dab[i] * o16 * 257u) >> 16); }
  SInt32 mode2(SInt32 i, SInt32 m) const { return static_cast<UInt16>((dab[i] * static_cast<UInt32>(m) * x258) >> 8); }
};

struct GrainPenStrength {
  const UInt8* dab;
  const UInt8* grain;
  SInt32 amount;
  UInt32 x258, x257;
  UInt32 g2(SInt32 i) const { return static_cast<UInt16>(static_cast<SInt16>(255 - (((255 - grain[i]) * amount) >> 16))); }
  SInt32 mode1(SInt32 i) const { return static_cast<UInt16>((dab[i] * g2(i) * x258) >> 8); }
  SInt32 mode2(SInt32 i, SInt32 m) const {
    // The mask weight is the fourth factor, hence x257 and a shift by 16 where mode1 uses x258 and
    // 8.
    return static_cast<UInt16>((dab[i] * g2(i) * static_cast<UInt32>(m) * x257) >> 16);
  }
};

template <class Strength>
void run_dye(Strength strength, VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  Dye<Strength> method{{}, strength, subtractive_tables(state), {}};
  SInt32 colour[3];
  pixel_frame::channels_of(state->cur_color, colour);
  // Filled after construction because the lookup needs method.t; mix relies on these three values
  // for the whole span.
  for (int j = 0; j < 3; ++j) method.k[j] = static_cast<UInt32>(method.t.absorption[colour[j]]);
  const bool transparency = state->into_layer != 0;
  pixel_frame::run_span(method, msg, mode, pixel_frame::usual_path(mode, msg, transparency, transparency));
}

}  // namespace

void pen_subtractive(VectorBrushMessage* msg, BrushStateRec* state) {
  run_dye(PenStrength{msg->dab, state->opacity_clamped, static_cast<UInt16>(state->opacity_x258)}, msg, state);
}

void grain_pen_subtractive(VectorBrushMessage* msg, BrushStateRec* state) {
  run_dye(GrainPenStrength{msg->dab, msg->grain, state->grain, static_cast<UInt16>(state->opacity_x258),
                           static_cast<UInt16>(state->opacity_x257)},
          msg, state);
}
