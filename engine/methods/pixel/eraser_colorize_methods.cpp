/*
 * Erases toward the paper colour, recolours through a 256-entry table, and thins or strengthens
 * dye over a span. The eraser and both colorize methods share OpacityWeight and differ in the
 * colour they blend toward. The density methods share DensityStrength and rescale each channel's
 * absorption instead. The colorize methods need the table from build_mask_table, which has to run
 * again after a colour change, since the entries hold finished colours.
 */
#include "engine/methods/pixel/eraser_colorize_methods.h"

#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/methods/pixel/pixel_method_frame.h"
#include "engine/methods/pixel/subtractive_methods.h"
#include "engine/picture/raster/colour_mixing.h"

#include <new>

namespace {

using pixel_frame::kNoEffect;
using pixel_frame::KeepsMask;

// The weights of the eraser and the colorize methods.
struct OpacityWeight : KeepsMask {
  const UInt8* dab;
  UInt32 x16447, x516;
  SInt32 strength1(SInt32 i) const { return static_cast<UInt16>((dab[i] * x16447 + 64) >> 7); }
  SInt32 strength2(SInt32 i, SInt32 mw) const {
    // A mask weight of 0 gives 512 >> 10 = 0, so a fully masked pixel is blended by nothing and
    // needs no separate test.
    return static_cast<UInt16>((static_cast<UInt32>(mw) * dab[i] * x516 + 512) >> 10);
  }
};

OpacityWeight opacity_weight(const VectorBrushMessage* msg, const BrushStateRec* state) {
  return {{}, msg->dab, static_cast<UInt16>(state->opacity_x16447), static_cast<UInt16>(state->opacity_x516)};
}

struct Eraser : OpacityWeight {
  SInt32 paper[3];
  void mix(SInt32, SInt32 w, UInt32, SInt32 (&c)[3]) const { pixel_frame::blend_toward(paper, w, c); }
};

// Target: the table entry of the pixel's own mask byte.
struct MaskColorize : OpacityWeight {
  const UInt32* table;
  void mix(SInt32, SInt32 w, UInt32 p, SInt32 (&c)[3]) const {
    SInt32 t[3];
    // The top byte of the destination pixel is 0 to 255, so it always falls inside the 256
    // entries.
    pixel_frame::channels_of(table[p >> 24], t);
    pixel_frame::blend_toward(t, w, c);
  }
};

// Target: the table entry of the grain byte.
struct GrainColorize : OpacityWeight {
  const UInt8* grain;
  const UInt32* table;
  void mix(SInt32 i, SInt32 w, UInt32, SInt32 (&c)[3]) const {
    SInt32 t[3];
    pixel_frame::channels_of(table[grain[i]], t);
    pixel_frame::blend_toward(t, w, c);
  }
};

// The density methods' strength product x, unsigned: c * 257 * opacity_clamped in mode 1, Mw * c *
// opacity_clamped in modes 2 and 3; x >> 16 is handed on as the strength.
struct DensityStrength : KeepsMask {
  const UInt8* dab;
  UInt32 o16;
  SubtractiveTables t;
  // Must stay unsigned: 255 * 257 * 65535 = 4,294,836,225 only just fits 32 bits, and its top half
  // gives a largest strength of 65534.
  UInt32 x1(SInt32 i) const { return dab[i] * 257u * o16; }
  UInt32 x2(SInt32 i, SInt32 mw) const { return static_cast<UInt32>(mw) * dab[i] * o16; }
};

struct RemoveDensity : DensityStrength {
  SInt32 strength1(SInt32 i) const { return static_cast<SInt32>(x1(i) >> 16); }
  // Masked pixels need kNoEffect here: strength 0 still multiplies by 65535 / 65536, which would
  // take an absorption of 1000 down to 999. IncreaseDensity has no such test, as its gain at
  // strength 0 is exactly 1.
  SInt32 strength2(SInt32 i, SInt32 mw) const { return mw == 0 ? kNoEffect : static_cast<SInt32>(x2(i, mw) >> 16); }
  void mix(SInt32, SInt32 s, UInt32, SInt32 (&c)[3]) const {
    // Strength 32768 keeps 32767 of 65536 parts, so an absorption of 1000 falls to 499.
    const UInt32 keep = 0xFFFFu - static_cast<UInt32>(s);
    for (int j = 0; j < 3; ++j) c[j] = t.density[(static_cast<UInt32>(t.absorption[c[j]]) * keep) >> 16];
  }
};

struct IncreaseDensity : DensityStrength {
  SInt32 strength1(SInt32 i) const { return static_cast<SInt32>(x1(i) >> 16); }
  SInt32 strength2(SInt32 i, SInt32 mw) const { return static_cast<SInt32>(x2(i, mw) >> 16); }
  void mix(SInt32, SInt32 s, UInt32, SInt32 (&c)[3]) const {
    // (x >> 17) is the strength shifted once more: a gain from 1.0 to just under 2.0 in 1.15.
    const UInt32 gain = 0x8000u | ((static_cast<UInt32>(s) >> 1) & 0x7FFFu);
    // At s 32768 the gain is 0xC000, or 1.5, and an absorption of 1000 becomes 1500. The index can
    // reach almost twice the absorption, so the density table must extend that far.
    for (int j = 0; j < 3; ++j) c[j] = t.density[(static_cast<UInt32>(t.absorption[c[j]]) * gain) >> 15];
  }
};

// Modes 2 and 3 weigh by the canvas's or the layer's mask byte; no transparency path.
template <class Method>
void run_plain(Method& method, VectorBrushMessage* msg, int mode) {
  pixel_frame::run_span(method, msg, mode, pixel_frame::usual_path(mode, msg, false, false));
}

template <class Method>
void run_density(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  Method method{{{}, msg->dab, state->opacity_clamped, subtractive_tables(state)}};
  run_plain(method, msg, mode);
}

}  // namespace

void pen_eraser(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0) return;
  Eraser method{opacity_weight(msg, state), {}};
  pixel_frame::channels_of(state->paper_color, method.paper);
  run_plain(method, msg, mode);
}

void mask_colorize(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0 || !state->colorize_table) return;
  MaskColorize method{opacity_weight(msg, state), state->colorize_table};
  // Bypasses usual_path: the weight comes from the destination's own mask byte, the same byte that
  // picks the table entry, and the transparency path is never taken.
  pixel_frame::run_span(method, msg, mode, pixel_frame::SpanPath{false, msg->dst});
}

void grain_colorize(VectorBrushMessage* msg, BrushStateRec* state) {
  const int mode = pixel_frame::mask_mode(msg);
  if (mode == 0 || !state->colorize_table) return;
  GrainColorize method{opacity_weight(msg, state), msg->grain, state->colorize_table};
  const bool transparency = state->into_layer != 0;
  pixel_frame::run_span(method, msg, mode, pixel_frame::usual_path(mode, msg, transparency, transparency));
}

void pen_remove_density(VectorBrushMessage* msg, BrushStateRec* state) { run_density<RemoveDensity>(msg, state); }

void pen_increase_density(VectorBrushMessage* msg, BrushStateRec* state) { run_density<IncreaseDensity>(msg, state); }

void build_mask_table() {
  // Allocated on the first call and reused afterwards. If the allocation fails the pointer stays
  // null, and the colorize methods then return without painting.
  if (!BSR.colorize_table) BSR.colorize_table = new (std::nothrow) UInt32[256];
  if (!BSR.colorize_table) return;
  const UInt32 background = BSR.bkg_color, current = BSR.cur_color;
  // The ratio is a 16-bit fraction: i 51 gives 51 / 255 = 0.2, or 13107. The mask clears the top
  // byte, leaving only colour in the entry.
  for (SInt16 i = 0; i < 255; ++i)
    BSR.colorize_table[i] = mix_colors(background, current, static_cast<UInt16>(FixRatio(i, 255))) & 0xFFFFFF;
  // 255 / 255 would not fit 16 bits.
  BSR.colorize_table[255] = mix_colors(background, current, 0xFFFF) & 0xFFFFFF;
}
