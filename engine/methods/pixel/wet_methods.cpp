#include "engine/methods/pixel/wet_methods.h"

#include "engine/brush/definition/brush_definition.h"
#include "engine/media/watercolour/water_color_layer.h"
#include "engine/methods/pixel/pixel_method_frame.h"
#include "engine/methods/pixel/subtractive_methods.h"

// ---------------------------------------------------------------------------------------------------------
// Watercolour methods (codes 22-24): dye words and water floats of a watercolour layer.

namespace {

// The mask value weight of a pixel: M in mode 2, 255 - M in mode 3 (M the mask row word's top byte).
inline UInt32 watercolour_mask_weight(const VectorBrushMessage* msg, int mode, int i) {
  const UInt32 m = msg->mask[i] >> 24;
  return mode == 2 ? m : 255u - m;
}

// Whether mode `mode` touches pixel i: mode 1 every pixel under the dab, modes 2 and 3 those the mask lets
// through.
inline bool watercolour_touches(const VectorBrushMessage* msg, int mode, int i) {
  if (msg->dab[i] == 0) return false;
  if (mode == 1) return true;
  const UInt32 m = msg->mask[i] >> 24;
  return mode == 2 ? m != 0 : m != 255;
}

// Shared frame of grain_wet_subtractive and wet_subtractive: strength v (8.8) from grain, opacity, dab and
// mask; `mix` turns (amount, absorption, v) into the new amount; water grows by the brush's wetness.
template <class Mix>
void watercolour_dye_and_water(VectorBrushMessage* msg, BrushStateRec* state, Mix mix) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  const SInt16* absorption = subtractive_tables(state).absorption;
  const SInt32 k[3] = {absorption[(state->cur_color >> 16) & 0xFF], absorption[(state->cur_color >> 8) & 0xFF],
                       absorption[state->cur_color & 0xFF]};
  const UInt32 g257 = static_cast<UInt16>(state->grain_x257);
  const UInt32 o257 = static_cast<UInt16>(state->opacity_x257);
  const float l1 = bdef.wetness * 0.003921569f * bdef.opacity;
  const float l2 = bdef.wetness * 0.000015379f * bdef.opacity;
  auto* water = reinterpret_cast<float*>(msg->wet);
  for (int i = 0; i < msg->count; ++i) {
    if (!watercolour_touches(msg, mode, i)) continue;
    const UInt32 c = msg->dab[i];
    const UInt32 gf = static_cast<UInt16>(
        static_cast<UInt32>((static_cast<SInt32>(msg->grain[i]) - 128) * static_cast<SInt32>(g257) + 0x10000) >> 8);
    UInt32 v;
    UInt32 mw = 0;
    if (mode == 1) {
      v = static_cast<UInt16>((o257 * c * gf) >> 16);
    } else {
      mw = watercolour_mask_weight(msg, mode, i);
      v = static_cast<UInt16>((static_cast<UInt16>((mw * o257 * gf) >> 16) * c * 257u) >> 16);
    }
    const UInt32 d = msg->dst[i];
    const SInt32 amounts[3] = {static_cast<SInt32>(dye_word::cyan(d)), static_cast<SInt32>(dye_word::magenta(d)),
                               static_cast<SInt32>(dye_word::yellow(d))};
    SInt32 next[3];
    for (int j = 0; j < 3; ++j) next[j] = static_cast<SInt16>(mix(amounts[j], k[j], static_cast<SInt32>(v)));
    // Amounts are kept in 0..1023: an undershoot stores no dye rather than full dye.
    msg->dst[i] = dye_word::clamped(next[0], next[1], next[2]);
    water[i] += mode == 1 ? static_cast<float>(c) * l1 : static_cast<float>(c * mw) * l2;
  }
}

}  // namespace

void grain_wet_subtractive(VectorBrushMessage* msg, BrushStateRec* state) {
  // The dye moves toward the colour's absorption (overshooting it when v > 256).
  watercolour_dye_and_water(msg, state, [](SInt32 d, SInt32 k, SInt32 v) { return d + ((v * (k - d)) >> 8); });
}

void wet_subtractive(VectorBrushMessage* msg, BrushStateRec* state) {
  // Dye is added.
  watercolour_dye_and_water(msg, state, [](SInt32 d, SInt32 k, SInt32 v) { return d + ((v * k) >> 8); });
}

void wet_remove_density(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  const UInt32 o16 = state->opacity_clamped;
  for (int i = 0; i < msg->count; ++i) {
    const UInt32 c = msg->dab[i];
    if (c == 0) continue;
    const UInt32 m = mode == 1 ? 0 : msg->mask[i] >> 24;
    const UInt32 x = mode == 1 ? c * 257u * o16 : mode == 2 ? m * c * o16 : (255u - m) * c * o16;
    const UInt32 h = 0xFFFFu - (x >> 16);
    if (msg->dst[i] == 0 && msg->wet[i] == 0) continue;
    for (UInt32* word : {&msg->dst[i], &msg->wet[i]}) {
      const UInt32 w = *word;
      *word = dye_word::limit_lo(static_cast<SInt32>((h * dye_word::cyan(w)) >> 16),
                                 static_cast<SInt32>((h * dye_word::magenta(w)) >> 16),
                                 static_cast<SInt32>((h * dye_word::yellow(w)) >> 16));
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Digital-wet and marker methods (codes 35-39): not built yet; each changes nothing.
void grain_digital_wet_subtractive(VectorBrushMessage*, BrushStateRec*) {}
void digital_wet_remove_density(VectorBrushMessage*, BrushStateRec*) {}
void digital_wet_diffuse_subtractive(VectorBrushMessage*, BrushStateRec*) {}
void grain_marker_opacity(VectorBrushMessage*, BrushStateRec*) {}
