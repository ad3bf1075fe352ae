#include "engine/picture/compositing/merge_procs.h"

#include "engine/picture/compositing/alpha_merge_procs.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/raster/raster_colour.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Weights. o is the merge opacity (65535 = full); mS and mD the layer's and the backdrop's mask
// bytes. One-factor forms scale a byte by 257 (255 → 65535); two-factor forms multiply the two
// bytes without rescaling (at most 65,025). Every product fits in 32 unsigned bits.

enum class Lm { unmask, invmask, mask };
enum class Bm { flat, norm, inv };

template <Lm l, Bm b>
inline UInt32 weight([[maybe_unused]] UInt32 o, [[maybe_unused]] UInt32 mS, [[maybe_unused]] UInt32 mD) {
  if constexpr (l == Lm::unmask) {
    if constexpr (b == Bm::flat) return o;
    if constexpr (b == Bm::norm) return (mD * 257 * o) >> 16;
    if constexpr (b == Bm::inv) return ((65535 - mD * 257) * o) >> 16;
  } else if constexpr (l == Lm::invmask) {
    if constexpr (b == Bm::flat) return (mS * 257 * o) >> 16;
    if constexpr (b == Bm::norm) return (mS * mD * o) >> 16;
    if constexpr (b == Bm::inv) return (mS * (255 - mD) * o) >> 16;
  } else {
    if constexpr (b == Bm::flat) return ((65535 - mS * 257) * o) >> 16;
    if constexpr (b == Bm::norm) return ((255 - mS) * mD * o) >> 16;
    if constexpr (b == Bm::inv) return ((255 - mS) * (255 - mD) * o) >> 16;
  }
}

// The same weights without the opacity factor (full-opacity family).
template <Lm l, Bm b>
inline UInt32 full_weight([[maybe_unused]] UInt32 mS, [[maybe_unused]] UInt32 mD) {
  if constexpr (l == Lm::unmask) {
    if constexpr (b == Bm::flat) return 65535;
    if constexpr (b == Bm::norm) return mD * 257;
    if constexpr (b == Bm::inv) return 65535 - mD * 257;
  } else if constexpr (l == Lm::invmask) {
    if constexpr (b == Bm::flat) return mS * 257;
    if constexpr (b == Bm::norm) return mS * mD;
    if constexpr (b == Bm::inv) return mS * (255 - mD);
  } else {
    if constexpr (b == Bm::flat) return 65535 - mS * 257;
    if constexpr (b == Bm::norm) return (255 - mS) * mD;
    if constexpr (b == Bm::inv) return (255 - mS) * (255 - mD);
  }
}

constexpr UInt32 kMaskByte = 0xFF000000;
constexpr UInt32 kColour = 0x00FFFFFF;

inline UInt32 mix(UInt32 D, UInt32 E, UInt32 w) {
  return (D & kMaskByte) | RIP_mix_colors(D, E, static_cast<UInt16>(w));
}

using raster_colour_detail::per_channel;

inline UInt32 luma(UInt32 p) {
  return 30 * ((p >> 16) & 0xFF) + 59 * ((p >> 8) & 0xFF) + 11 * (p & 0xFF);
}

// ---------------------------------------------------------------------------------------------
// Mixing modes: the backdrop moves towards the mode's colour E by the weight.
// blend<l, b>(D, S, E) gives E, or false where the pixel is left as it is.
// kCostly modes skip weights whose 15-bit form is 0 (the mix would give D's colour anyway).

template <class Mode, Lm l, Bm b>
inline void mix_row(UInt32* d, const UInt32* s, SInt16 n) {
  const UInt32 o = IRIP::float_combine_opacity;
  for (SInt32 i = 0; i < n; ++i) {
    const UInt32 D = d[i], S = s[i];
    const UInt32 mS = S >> 24, mD = D >> 24;
    UInt32 w;
    if constexpr (Mode::kOpacity && l == Lm::mask && b == Bm::flat) {
      // Uncovered layer pixels are skipped; fully covered ones take the exact opacity.
      if (mS == 255) continue;
      w = mS == 0 ? o : weight<l, b>(o, mS, mD);
    } else {
      w = weight<l, b>(o, mS, mD);
    }
    if constexpr (Mode::kCostly) {
      if (w < 2) continue;
    }
    UInt32 E;
    if (!Mode::template blend<l, b>(D, S, E)) continue;
    d[i] = mix(D, E, w);
  }
}

struct OpacityMode {
  static constexpr bool kOpacity = true, kCostly = false;
  template <Lm, Bm>
  static bool blend(UInt32, UInt32 S, UInt32& E) {
    E = S;
    return true;
  }
};

struct RevMode {
  static constexpr bool kOpacity = false, kCostly = false;
  template <Lm, Bm>
  static bool blend(UInt32 D, UInt32, UInt32& E) {
    E = ~D & kColour;
    return true;
  }
};

struct MulMode {
  static constexpr bool kOpacity = false, kCostly = false;
  template <Lm, Bm>
  static bool blend(UInt32 D, UInt32 S, UInt32& E) {
    E = per_channel(D, S, [](UInt32 d, UInt32 s) { return (d * s) >> 8; });
    return true;
  }
};

struct ZbMode {
  static constexpr bool kOpacity = false, kCostly = false;
  template <Lm, Bm>
  static bool blend(UInt32 D, UInt32 S, UInt32& E) {
    if (luma(D) >= luma(S)) return false;
    E = S;
    return true;
  }
};

struct ScreenMode {
  static constexpr bool kOpacity = false, kCostly = false;
  template <Lm, Bm>
  static bool blend(UInt32 D, UInt32 S, UInt32& E) {
    E = per_channel(D, S, [](UInt32 d, UInt32 s) { return 255 - (255 - d) * (255 - s) / 255; });
    return true;
  }
};

struct OverlayMode {
  static constexpr bool kOpacity = false, kCostly = false;
  template <Lm, Bm>
  static bool blend(UInt32 D, UInt32 S, UInt32& E) {
    E = per_channel(D, S, [](UInt32 d, UInt32 s) {
      return d < 128 ? 2 * d * s / 255 : 255 - (255 - s) * (511 - 2 * d) / 255;
    });
    return true;
  }
};

struct SoftLightMode {
  static constexpr bool kOpacity = false, kCostly = false;
  template <Lm, Bm>
  static bool blend(UInt32 D, UInt32 S, UInt32& E) {
    E = per_channel(D, S, [](UInt32 d, UInt32 s) {
      return s < 128 ? d - (128 - s) * d / 510 : d + (s - 128) * (255 - d) / 510;
    });
    return true;
  }
};

struct HardLightMode {
  static constexpr bool kOpacity = false, kCostly = false;
  template <Lm, Bm>
  static bool blend(UInt32 D, UInt32 S, UInt32& E) {
    E = per_channel(D, S, [](UInt32 d, UInt32 s) {
      return s < 128 ? 2 * d * s / 255 : 255 - (255 - d) * (511 - 2 * s) / 255;
    });
    return true;
  }
};

struct DarkenMode {
  static constexpr bool kOpacity = false, kCostly = false;
  template <Lm, Bm>
  static bool blend(UInt32 D, UInt32 S, UInt32& E) {
    E = per_channel(D, S, [](UInt32 d, UInt32 s) { return d < s ? d : s; });
    return true;
  }
};

struct LightenMode {
  static constexpr bool kOpacity = false, kCostly = false;
  template <Lm, Bm>
  static bool blend(UInt32 D, UInt32 S, UInt32& E) {
    E = per_channel(D, S, [](UInt32 d, UInt32 s) { return d > s ? d : s; });
    return true;
  }
};

// Hue modes: E is assembled from the bytes of the hue words of S (those in kFromLayer) and D.
template <UInt32 kFromLayer>
struct HsbMode {
  static constexpr bool kOpacity = false, kCostly = true;
  template <Lm, Bm>
  static bool blend(UInt32 D, UInt32 S, UInt32& E) {
    E = RIP_hsb2rgb((RIP_rgb2hsb(S) & kFromLayer) | (RIP_rgb2hsb(D) & ~kFromLayer));
    return true;
  }
};
using HueMode = HsbMode<0xFF000000>;
using ColorMode = HsbMode<0xFFFF0000>;
using LuminosityMode = HsbMode<0x0000FF00>;

// Saturation of S onto D; a grey layer pixel leaves D as it is, except in invmask_inv, which
// merges it like any other (greying D by the weight).
struct SaturationMode {
  static constexpr bool kOpacity = false, kCostly = true;
  template <Lm l, Bm b>
  static bool blend(UInt32 D, UInt32 S, UInt32& E) {
    const UInt32 hs = RIP_rgb2hsb(S);
    if constexpr (!(l == Lm::invmask && b == Bm::inv)) {
      if ((hs & 0x00FF0000) == 0) return false;
    }
    E = RIP_hsb2rgb((hs & 0x00FF0000) | (RIP_rgb2hsb(D) & 0xFF00FFFF));
    return true;
  }
};

// Hue and saturation of S with the lightness of D.
struct ColorizeMode {
  static constexpr bool kOpacity = false, kCostly = true;
  template <Lm, Bm>
  static bool blend(UInt32 D, UInt32 S, UInt32& E) {
    E = RIP_hsv2rgb((RIP_rgb2hsv(S) & 0xFFFF0000) | (RIP_rgb2hsv(D) & 0x0000FFFF));
    return true;
  }
};

// The lightness of S as hue, with the saturation and lightness of D.
struct PscMode {
  static constexpr bool kOpacity = false, kCostly = true;
  template <Lm, Bm>
  static bool blend(UInt32 D, UInt32 S, UInt32& E) {
    E = RIP_hsv2rgb((RIP_rgb2hsv(S) & 0x0000FF00) << 16 | (RIP_rgb2hsv(D) & 0x00FFFFFF));
    return true;
  }
};

// ---------------------------------------------------------------------------------------------
// Non-mixing modes.

// The layer's density, scaled by the weight, is added to the backdrop's.
template <Lm l, Bm b>
inline void dye_row(UInt32* d, const UInt32* s, SInt16 n) {
  const UInt32 o = IRIP::float_combine_opacity;
  const RasterMixTables tables = raster_mix_tables();
  for (SInt32 i = 0; i < n; ++i) {
    const UInt32 D = d[i], S = s[i];
    const UInt32 mS = S >> 24;
    if constexpr (l == Lm::mask && b == Bm::flat) {
      if (mS == 255) continue;
    }
    const UInt32 w = weight<l, b>(o, mS, D >> 24);
    d[i] = (D & kMaskByte) | colormix1_with(tables, D, S, w);
  }
}

// Colour moves towards the layer by about w² and darkens by the layer's density times w(1 − w).
inline UInt32 colormix_gelcover(const RasterMixTables& t, UInt32 D, UInt32 S, UInt32 w) {
  if (w == 0) return D & kColour;
  if (w >= 65535) return S & kColour;
  const SInt32 h = static_cast<SInt32>(w >> 1);
  const SInt32 f = (h * h) >> 14;
  const SInt32 g = (h * static_cast<SInt32>((65535 - w) >> 1)) >> 14;
  return per_channel(D, S, [&t, f, g](UInt32 du, UInt32 su) -> UInt32 {
    const SInt32 dc = static_cast<SInt32>(du), sc = static_cast<SInt32>(su);
    const SInt32 moved = dc + (((sc - dc) * f) >> 16);
    return t.density_at(t.absorption[moved] + ((g * t.absorption[sc]) >> 16));
  });
}

template <Lm l, Bm b>
inline void gelcover_row(UInt32* d, const UInt32* s, SInt16 n) {
  const UInt32 o = IRIP::float_combine_opacity;
  const RasterMixTables tables = raster_mix_tables();
  for (SInt32 i = 0; i < n; ++i) {
    const UInt32 D = d[i], S = s[i];
    const UInt32 w = weight<l, b>(o, S >> 24, D >> 24);
    d[i] = (D & kMaskByte) | colormix_gelcover(tables, D, S, w);
  }
}

// The layer, scaled by the weight, is subtracted; no mix.
template <Lm l, Bm b>
inline void difference_row(UInt32* d, const UInt32* s, SInt16 n) {
  const UInt32 o = IRIP::float_combine_opacity;
  for (SInt32 i = 0; i < n; ++i) {
    const UInt32 D = d[i], S = s[i];
    const UInt32 w = weight<l, b>(o, S >> 24, D >> 24);
    d[i] = (D & kMaskByte) | per_channel(D, S, [w](UInt32 dc, UInt32 sc) {
             const UInt32 t = (w * sc) >> 16;
             return dc > t ? dc - t : t - dc;
           });
  }
}

// Dissolve position (file state): the next value is hash(seed x, seed y); x advances per value.
SInt32 g_dissolve_seed_x = 1;
SInt32 g_dissolve_seed_y = 1;

// Where the position's hash lies below the weight, D takes S's colour; a value is drawn for every
// pixel, so the decision at a position never depends on what lies around it.
template <Lm l, Bm b>
inline void dissolve_row(UInt32* d, const UInt32* s, SInt16 n) {
  const UInt32 o = IRIP::float_combine_opacity;
  for (SInt32 i = 0; i < n; ++i) {
    const UInt32 D = d[i], S = s[i];
    const UInt32 w = weight<l, b>(o, S >> 24, D >> 24);
    if (GetDissolveValue() < w) d[i] = (D & kMaskByte) | (S & kColour);
  }
}

// Full opacity (opacity modes at 65535): E = S with the weights lacking the opacity factor.
template <Lm l, Bm b>
inline void max_row(UInt32* d, const UInt32* s, SInt16 n) {
  for (SInt32 i = 0; i < n; ++i) {
    const UInt32 D = d[i], S = s[i];
    const UInt32 mS = S >> 24;
    if constexpr (l == Lm::unmask && b == Bm::flat) {
      d[i] = (D & kMaskByte) | (S & kColour);
    } else if constexpr (l == Lm::mask && b == Bm::flat) {
      if (mS == 255) continue;
      d[i] = mS == 0 ? (D & kMaskByte) | (S & kColour) : mix(D, S, full_weight<l, b>(mS, 0));
    } else {
      d[i] = mix(D, S, full_weight<l, b>(mS, D >> 24));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// One row procedure per family: Family_<mode>::row<l, b>.

template <class Mode>
struct MixFamily {
  template <Lm l, Bm b>
  static void row(UInt32* d, const UInt32* s, SInt16 n) {
    mix_row<Mode, l, b>(d, s, n);
  }
};

using Family_opacity = MixFamily<OpacityMode>;
using Family_colorize = MixFamily<ColorizeMode>;
using Family_rev = MixFamily<RevMode>;
using Family_mul = MixFamily<MulMode>;
using Family_zb = MixFamily<ZbMode>;
using Family_psc = MixFamily<PscMode>;
using Family_screen = MixFamily<ScreenMode>;
using Family_overlay = MixFamily<OverlayMode>;
using Family_soft_light = MixFamily<SoftLightMode>;
using Family_hard_light = MixFamily<HardLightMode>;
using Family_darken = MixFamily<DarkenMode>;
using Family_lighten = MixFamily<LightenMode>;
using Family_hue = MixFamily<HueMode>;
using Family_saturation = MixFamily<SaturationMode>;
using Family_color = MixFamily<ColorMode>;
using Family_luminosity = MixFamily<LuminosityMode>;

#define TINVOLO_ROW_FAMILY(name, fn)                    \
  struct Family_##name {                                \
    template <Lm l, Bm b>                               \
    static void row(UInt32* d, const UInt32* s, SInt16 n) { \
      fn<l, b>(d, s, n);                                \
    }                                                   \
  };
TINVOLO_ROW_FAMILY(dye, dye_row)
TINVOLO_ROW_FAMILY(gelcover, gelcover_row)
TINVOLO_ROW_FAMILY(difference, difference_row)
TINVOLO_ROW_FAMILY(dissolve, dissolve_row)
TINVOLO_ROW_FAMILY(max, max_row)
#undef TINVOLO_ROW_FAMILY

}  // namespace

// ---------------------------------------------------------------------------------------------
// The named procedures.

#define TINVOLO_DEFINE_MERGE_PROC(mode, layer, backdrop)                                   \
  void RIP_fc_##mode##_##layer##_##backdrop(UInt32* backdrop_row, const UInt32* layer_row, \
                                            SInt16 count) {                                \
    if (count <= 0) return;                                                                \
    Family_##mode::row<Lm::layer, Bm::backdrop>(backdrop_row, layer_row, count);           \
  }
#define TINVOLO_DEFINE_MERGE_FAMILY(mode) TINVOLO_MERGE_VARIANTS(TINVOLO_DEFINE_MERGE_PROC, mode)
TINVOLO_MERGE_MODES(TINVOLO_DEFINE_MERGE_FAMILY)
TINVOLO_DEFINE_MERGE_FAMILY(max)
#undef TINVOLO_DEFINE_MERGE_FAMILY
#undef TINVOLO_DEFINE_MERGE_PROC

void RIP_fc_viewmask_flat(UInt32* backdrop_row, const UInt32* layer_row, SInt16 count) {
  const UInt32 o = IRIP::float_combine_opacity;
  for (SInt32 i = 0; i < count; ++i) {
    const UInt32 grey = (layer_row[i] >> 24) * 0x010101;
    backdrop_row[i] = mix(backdrop_row[i], grey, o);
  }
}

void RIP_fc_max_viewmask_flat(UInt32* backdrop_row, const UInt32* layer_row, SInt16 count) {
  for (SInt32 i = 0; i < count; ++i)
    backdrop_row[i] = (backdrop_row[i] & kMaskByte) | (layer_row[i] >> 24) * 0x010101;
}

void RIP_fc_zero_opacity(UInt32*, const UInt32*, SInt16) {}

// ---------------------------------------------------------------------------------------------
// Dissolve position and hash.

void SetDissolvePosition(SInt32 x, SInt32 y) {
  g_dissolve_seed_x = x;
  g_dissolve_seed_y = y;
}

UInt16 GetDissolveValue() {
  const UInt16 value =
      hash(static_cast<SInt16>(g_dissolve_seed_x), static_cast<SInt16>(g_dissolve_seed_y));
  g_dissolve_seed_x = static_cast<SInt32>(static_cast<UInt32>(g_dissolve_seed_x) + 1);
  return value;
}

UInt16 hash(SInt16 x, SInt16 y) {
  const auto sar = [](UInt32 v, int n) { return static_cast<UInt32>(static_cast<SInt32>(v) >> n); };
  UInt32 k = (static_cast<UInt32>(static_cast<UInt16>(x)) << 16) +
             static_cast<UInt32>(static_cast<SInt32>(y));
  k += ~(k << 15);
  k ^= sar(k, 10);
  k += k << 3;
  k ^= sar(k, 6);
  k += ~(k << 11);
  k ^= sar(k, 16);
  return static_cast<UInt16>(k);
}

void RIP_getARGB(UInt32 pixel, SInt16& a, SInt16& r, SInt16& g, SInt16& b) {
  a = static_cast<SInt16>(pixel >> 24);
  r = static_cast<SInt16>((pixel >> 16) & 0xFF);
  g = static_cast<SInt16>((pixel >> 8) & 0xFF);
  b = static_cast<SInt16>(pixel & 0xFF);
}

// ---------------------------------------------------------------------------------------------
// Selection.

namespace {

#define TINVOLO_PROC_ENTRY(mode, layer, backdrop) &RIP_fc_##mode##_##layer##_##backdrop,
#define TINVOLO_FAMILY_ROW(mode) {TINVOLO_MERGE_VARIANTS(TINVOLO_PROC_ENTRY, mode)},
constexpr MergeProc kFamilyProcs[][9] = {TINVOLO_MERGE_MODES(TINVOLO_FAMILY_ROW)};
constexpr MergeProc kMaxProcs[9] = {TINVOLO_MERGE_VARIANTS(TINVOLO_PROC_ENTRY, max)};
#undef TINVOLO_FAMILY_ROW
#undef TINVOLO_PROC_ENTRY

#define TINVOLO_ALPHA_ENTRY(mode) &RIP_fc_##mode##_mask_flat_alpha,
constexpr MergeProc kAlphaProcs[] = {TINVOLO_MERGE_MODES(TINVOLO_ALPHA_ENTRY)};
#undef TINVOLO_ALPHA_ENTRY

static_assert(sizeof(kFamilyProcs) / sizeof(kFamilyProcs[0]) == kMergeFamilyCount);
static_assert(sizeof(kAlphaProcs) / sizeof(kAlphaProcs[0]) == kMergeFamilyCount);

constexpr int kOpacityFamily = 0;
constexpr int kMaskFlatVariant = 6;
constexpr SInt16 kDissolveMode = 9;

// Family index (order of TINVOLO_MERGE_MODES) of a merge mode. Modes without a procedure of their
// own merge as the opacity mode, like the merge modes without a name.
int family_of_mode(SInt16 mode) {
  switch (mode) {
    case 1: return 1;    // dye
    case 2: return 2;    // colorize
    case 3: return 3;    // rev
    case 4:
    case 11: return 4;   // mul
    case 5: return 5;    // zb
    case 6: return 6;    // psc
    case 9: return 7;    // dissolve
    case 12: return 8;   // screen
    case 13: return 9;   // overlay
    case 14: return 10;  // soft light
    case 15: return 11;  // hard light
    case 17: return 12;  // darken
    case 18: return 13;  // lighten
    case 19: return 14;  // difference
    case 21: return 15;  // hue
    case 22: return 16;  // saturation
    case 23: return 17;  // color
    case 24: return 18;  // luminosity
    case 25: return 19;  // gel cover
    default: return kOpacityFamily;
  }
}

}  // namespace

void IRIP::float_combine_setup(UInt16 opacity, bool view_mask, SInt16 mode, bool item_protect,
                               bool item_inverted, bool image_protect, bool image_inverted,
                               bool alpha) {
  float_combine_opacity = opacity;
  set_combine_coords = nullptr;
  if (opacity == 0) {
    float_combine_proc = &RIP_fc_zero_opacity;
    return;
  }
  if (view_mask && !alpha) {
    float_combine_proc = opacity == 65535 ? &RIP_fc_max_viewmask_flat : &RIP_fc_viewmask_flat;
    return;
  }
  const int family = family_of_mode(mode);
  if (mode == kDissolveMode) set_combine_coords = &SetDissolvePosition;
  const int layer_axis = !item_protect ? 0 : (item_inverted ? 1 : 2);
  const int backdrop_axis = !image_protect ? 0 : (image_inverted ? 2 : 1);
  const int variant = layer_axis * 3 + backdrop_axis;
  if (alpha && variant == kMaskFlatVariant)
    float_combine_proc = kAlphaProcs[family];
  else if (family == kOpacityFamily && opacity == 65535)
    float_combine_proc = kMaxProcs[variant];
  else
    float_combine_proc = kFamilyProcs[family][variant];
}
