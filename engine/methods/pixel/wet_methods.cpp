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

// --- Digital-wet and marker methods ---

#include <algorithm>

#include "engine/brush/definition/brush_definition.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/methods/pixel/pixel_method_frame.h"
#include "engine/methods/pixel/subtractive_methods.h"
#include "engine/picture/model/picture_model.h"

UInt8 grain_effect(UInt8 g, SInt32 amount) {
  // 32-bit arithmetic: the product's low 32 bits, as a 32-bit machine keeps them.
  const auto product = static_cast<SInt32>(static_cast<UInt32>(static_cast<SInt64>(255 - g) * amount));
  return static_cast<UInt8>(255 - ((product >> 16) & 0xFF));
}

void dwrd_mix(SInt16& red, SInt16& green, SInt16& blue, UInt32 pixel, UInt16 keep, const SInt16* absorption,
              const UInt8* density) {
  const auto kept = [&](int shift) {
    return static_cast<SInt16>(
        density[(static_cast<UInt32>(keep) * static_cast<UInt32>(absorption[(pixel >> shift) & 0xFF]) + 0x8000) >> 16]);
  };
  blue = kept(0);
  green = kept(8);
  red = kept(16);
}

namespace {

using pixel_frame::kNoEffect;

// The dab code a digital-wet word keeps, from its old code byte t (the word w) and the dab byte c: an
// empty word takes c; an even code is raised by an even dab and replaced by an odd one; an odd code is
// kept against an even dab and lowered by an odd one. Bit 1 carries the diffuse mark.
UInt32 dab_code(UInt32 w, UInt32 c, UInt8 diffuse_mark) {
  const UInt32 t = w >> 24;
  UInt32 code;
  if (w == 0)
    code = c;
  else if ((t & 1) == 0)
    code = (c & 1) != 0 ? c : std::max(t, c);
  else
    code = (c & 1) == 0 ? t : std::min(t, c);
  return ((code & 0xFD) | diffuse_mark) << 24;
}

// What the digital-wet and marker methods share: the span's rows, the tables, the brush colour's
// absorptions and the layer gate.
struct WetWords {
  const UInt8* dab;
  const UInt8* grain;
  const UInt32* dst;
  const UInt32* pixels;
  SubtractiveTables t;
  SInt32 k[3];  // absorption of the brush colour's red, green, blue
  bool gate;    // into a layer without paint_transparency: untouched transparent pixels stay empty

  WetWords(const VectorBrushMessage* msg, const BrushStateRec* state)
      : dab(msg->dab), grain(msg->grain), dst(msg->dst), pixels(msg->wet), t(subtractive_tables(state)) {
    SInt32 colour[3];
    pixel_frame::channels_of(state->cur_color, colour);
    for (int j = 0; j < 3; ++j) k[j] = t.absorption[colour[j]];
    gate = painting_into_layer() && state->into_layer == 0;
  }
  // A pixel the layer gate keeps out: an empty word over a fully transparent pixel of the layer.
  bool gated(SInt32 i) const { return gate && (dst[i] >> 24) == 0 && pixels != nullptr && (pixels[i] >> 24) == 255; }
  // The grain's 8.8 strength: ((grain_effect(g, amount) - 128) x factor + 0x10000) >> 8 in 16 bits, 1.0 at
  // grain 128 under a factor of 256.
  SInt32 grain_strength(SInt32 i, SInt32 amount, UInt32 factor) const {
    const SInt32 g = grain_effect(grain[i], amount);
    return static_cast<UInt16>(((g - 128) * static_cast<SInt32>(factor) + 0x10000) >> 8);
  }
};

// Codes 35 and 38.
struct GrainDigitalWet : WetWords {
  UInt32 o16, o257_16;
  UInt8 diffuse_mark;
  SInt32 amount;

  SInt32 s(SInt32 i) const { return grain_strength(i, amount, o257_16); }
  SInt32 strength1(SInt32 i) const { return gated(i) ? kNoEffect : s(i); }
  SInt32 strength2(SInt32 i, SInt32 mw) const { return mw == 0 || gated(i) ? kNoEffect : (mw * s(i)) >> 8; }
  void mix(SInt32, SInt32 n, UInt32 w, SInt32 (&c)[3]) const {
    if (w == 0) pixel_frame::channels_of(0xFFFFFFFFu, c);
    const SInt32 half = static_cast<SInt32>(o16 >> 1);
    for (int j = 0; j < 3; ++j) {
      const SInt32 a = t.absorption[c[j]];
      const SInt32 moved = a + (((k[j] - a) * half + 0x4000) >> 15);
      c[j] = t.density[(n * moved) >> 8];
    }
  }
  UInt32 plain_mask(SInt32 i, UInt32 w) const { return dab_code(w, dab[i], diffuse_mark); }
};

// Code 37.
struct DigitalWetDiffuse : WetWords {
  UInt32 o16, o257;
  UInt8 diffuse_mark;
  SInt32 amount;

  SInt32 w(SInt32 i) const { return grain_strength(i, amount, o257); }
  SInt32 strength1(SInt32 i) const {
    return gated(i) ? kNoEffect : static_cast<UInt16>((static_cast<UInt32>(w(i)) * o16) >> 16);
  }
  SInt32 strength2(SInt32 i, SInt32 mw) const {
    if (mw == 0 || gated(i)) return kNoEffect;
    return static_cast<UInt16>((static_cast<UInt32>(mw) * static_cast<UInt32>(w(i)) * o257) >> 16);
  }
  void mix(SInt32, SInt32 h, UInt32 word, SInt32 (&c)[3]) const {
    if (word == 0) pixel_frame::channels_of(0xFFFFFFFFu, c);
    for (int j = 0; j < 3; ++j) c[j] = t.density[t.absorption[c[j]] + ((k[j] * h) >> 8)];
  }
  UInt32 plain_mask(SInt32 i, UInt32 word) const { return dab_code(word, dab[i], diffuse_mark); }
};

// Code 36.
struct DigitalWetRemove : WetWords {
  UInt32 o16;
  UInt8 diffuse_mark;

  SInt32 strength1(SInt32 i) const { return dst[i] == 0 ? kNoEffect : static_cast<SInt32>((dab[i] * 257u * o16) >> 16); }
  SInt32 strength2(SInt32 i, SInt32 mw) const {
    return dst[i] == 0 ? kNoEffect : static_cast<SInt32>((dab[i] * static_cast<UInt32>(mw) * o16) >> 16);
  }
  void mix(SInt32, SInt32 x, UInt32 word, SInt32 (&c)[3]) const {
    SInt16 r, g, b;
    dwrd_mix(r, g, b, word, static_cast<UInt16>(0xFFFF - x), t.absorption, t.density);
    c[0] = r;
    c[1] = g;
    c[2] = b;
  }
  UInt32 plain_mask(SInt32, UInt32 word) const { return (((word >> 24) & 0xFD) | diffuse_mark) << 24; }
};

// Code 39. The brightness byte is kept at 1 or more: a black marker pixel must not read as empty.
struct MarkerOpacity : WetWords {
  UInt32 o16, o257, g16;
  SInt32 amount;

  SInt32 q(SInt32 i) const {
    const SInt32 g = grain_effect(grain[i], amount);
    UInt32 v = static_cast<UInt16>((((g - 256) * static_cast<SInt32>(g16)) >> 16) + 256);
    v = static_cast<UInt16>((v * o16) >> 16);
    v = static_cast<UInt16>(v * o257);
    return static_cast<UInt16>((dab[i] * v) >> 8);
  }
  SInt32 strength1(SInt32 i) const { return gated(i) ? kNoEffect : q(i); }
  SInt32 strength2(SInt32 i, SInt32 mw) const {
    return mw == 0 || gated(i) ? kNoEffect : static_cast<UInt16>((static_cast<UInt32>(mw) * static_cast<UInt32>(q(i))) >> 8);
  }
  static UInt32 brightness(const SInt32 (&c)[3]) { return std::max<UInt32>(1, static_cast<UInt32>(c[0] + c[1] + c[2]) / 3); }
  void mix(SInt32, SInt32 s, UInt32 word, SInt32 (&c)[3]) const {
    SInt32 mark[3];
    for (int j = 0; j < 3; ++j) mark[j] = t.density[(static_cast<UInt32>(k[j]) * static_cast<UInt32>(s)) >> 16];
    const UInt32 stored = word >> 24;
    const UInt32 e = brightness(mark);
    top = word & 0xFF000000u;
    if (stored != 0 && e > stored) return;  // it would lighten: the stored colour stays
    for (int j = 0; j < 3; ++j) c[j] = mark[j];
    top = e << 24;
  }
  // The top byte mix chose for the pixel it has just combined.
  UInt32 plain_mask(SInt32, UInt32) const { return top; }
  mutable UInt32 top = 0;
};

// Digital-wet paint laid with a non-zero "post-diffuse" asks for post-diffusion at the batch end.
void ask_for_post_diffusion() {
  if (bdef.post_diffuse == 0 || bdef.is_marker_brush()) return;
  picture* p = main_drawing_picture;
  if (p != nullptr && p->digital_wet != nullptr) p->digital_wet->effects_pending = 1;
}

// The words are never transparency-encoded: always the frame's plain path, M from the mask row.
template <class Method>
void run_words(Method& method, VectorBrushMessage* msg, int mode) {
  if (mode == 1) pixel_frame::walk_span<1, false>(method, msg, msg->mask);
  else if (mode == 2) pixel_frame::walk_span<2, false>(method, msg, msg->mask);
  else pixel_frame::walk_span<3, false>(method, msg, msg->mask);
}

}  // namespace

void grain_digital_wet_subtractive(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  const UInt32 o16 = state->opacity_clamped;
  const UInt32 o257 = static_cast<UInt16>(state->opacity_x257);
  GrainDigitalWet method{WetWords(msg, state), o16, (o257 * o16) >> 16, state->wet_flag_bits, state->grain};
  run_words(method, msg, mode);
  ask_for_post_diffusion();
}

void digital_wet_remove_density(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  DigitalWetRemove method{WetWords(msg, state), state->opacity_clamped, state->wet_flag_bits};
  method.gate = false;  // no layer gate: only empty words are left alone
  run_words(method, msg, mode);
  ask_for_post_diffusion();
}

void digital_wet_diffuse_subtractive(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  DigitalWetDiffuse method{WetWords(msg, state), state->opacity_clamped, static_cast<UInt16>(state->opacity_x257),
                           state->wet_flag_bits, state->grain};
  run_words(method, msg, mode);
  ask_for_post_diffusion();
}

void grain_marker_opacity(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  MarkerOpacity method{WetWords(msg, state), state->opacity_clamped, static_cast<UInt16>(state->opacity_x257),
                       state->grain_clamped, state->grain, 0};
  run_words(method, msg, mode);
}
