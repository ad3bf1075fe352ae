#include "engine/picture/compositing/alpha_merge_procs.h"

#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/raster/raster_colour.h"

#include <cmath>

// Premultiplied compositing in single precision. Every expression below is written in the order the
// results are defined in: with -ffp-contract=off each operation rounds to float on its own, so the
// bytes are the same on every build.

namespace {

using raster_colour_detail::kOneOver255;

// One pixel, premultiplied: alpha and the three channels, red first.
struct Premul {
  float a;
  float c[3];
};

inline Premul premultiplied(UInt32 pixel) {
  Premul p;
  RIP_premultiply_alpha(pixel, p.a, p.c[0], p.c[1], p.c[2]);
  return p;
}

inline Premul premultiplied(UInt32 pixel, float opacity) {
  Premul p = premultiplied(pixel);
  RIP_ApplyOpacity(opacity, p.a, p.c[0], p.c[1], p.c[2]);
  return p;
}

// The merge opacity as a float fraction: 65535 gives 0.99998474, never 1.
inline float opacity_fraction() {
  constexpr float kOneOver65536 = 1.0f / 65536.0f;  // 2^-16, exact
  return static_cast<float>(IRIP::float_combine_opacity) * kOneOver65536;
}

inline float result_alpha(float as, float ab) { return (as + ab) - as * ab; }

inline UInt32 byte_of(UInt32 pixel, int channel) { return (pixel >> (16 - 8 * channel)) & 0xFF; }

// ---------------------------------------------------------------------------------------------
// Separable modes: c(cs, cb, αs, αb), the mode's blend written out in premultiplied form.

struct OpacityBlend {
  static float c(float cs, float cb, float as, float) { return cb * (1.0f - as) + cs; }
};

struct ScreenBlend {
  static float c(float cs, float cb, float, float) { return (cs + cb) - cs * cb; }
};

struct MulBlend {
  static float c(float cs, float cb, float as, float ab) {
    return (cs * cb + cs * (1.0f - ab)) + cb * (1.0f - as);
  }
};

struct DarkenBlend {
  static float c(float cs, float cb, float as, float ab) {
    if (cs * ab < cb * as) return cb * (1.0f - as) + cs;
    return cs * (1.0f - ab) + cb;
  }
};

struct LightenBlend {
  static float c(float cs, float cb, float as, float ab) {
    if (cs * ab > cb * as) return cb * (1.0f - as) + cs;
    return cs * (1.0f - ab) + cb;
  }
};

struct DifferenceBlend {
  static float c(float cs, float cb, float as, float ab) {
    const float x = cs * ab, y = cb * as;
    return (cs + cb) + -2.0f * (x < y ? x : y);
  }
};

// The complement of the backdrop.
struct RevBlend {
  static float c(float cs, float cb, float as, float ab) {
    return ((as * ab - cb * (as + as)) + cs * (1.0f - ab)) + cb;
  }
};

// Multiply where the tested colour is dark, screen where it is light.
inline float overlay_like(bool dark, float cs, float cb, float as, float ab) {
  const float t = dark ? (cs + cs) * cb : ((ab - cb) * -2.0f) * (as - cs) + as * ab;
  return (t + cs * (1.0f - ab)) + cb * (1.0f - as);
}

struct OverlayBlend {
  static float c(float cs, float cb, float as, float ab) {
    return overlay_like(cb + cb < ab, cs, cb, as, ab);
  }
};

struct HardLightBlend {
  static float c(float cs, float cb, float as, float ab) {
    return overlay_like(cs + cs < as, cs, cb, as, ab);
  }
};

// Soft light: a dark layer darkens the backdrop, a light one lightens it (by a cubic below a
// quarter of the backdrop's alpha, by its square root above). The last branch runs in double
// precision from the float values.
struct SoftLightBlend {
  static float c(float cs, float cb, float as, float ab) {
    const float m = ab == 0.0f ? 0.0f : cb / ab;
    const float two_cs = cs + cs;
    const float rest = cs * (1.0f - ab);
    const float under = cb * (1.0f - as);
    const float lift = two_cs - as;
    if (two_cs < as) {
      const float t = (as + (1.0f - m) * lift) * cb;
      return (t + rest) + under;
    }
    if (cb * 8.0f <= ab) {
      const float t = (as + ((1.0f - m) * lift) * (m * -8.0f + 3.0f)) * cb;
      return (t + rest) + under;
    }
    const float cb_as = cb * as;
    double v = static_cast<double>(cb_as) +
               (std::pow(static_cast<double>(m), 0.5) * ab - cb) * static_cast<double>(lift);
    v += static_cast<double>(rest);
    v += static_cast<double>(under);
    return static_cast<float>(v);
  }
};

template <class Blend>
void separable_row(UInt32* d, const UInt32* s, SInt16 n) {
  const float o = opacity_fraction();
  for (SInt32 i = 0; i < n; ++i) {
    const Premul b = premultiplied(d[i]);
    const Premul l = premultiplied(s[i], o);
    float c[3];
    for (int k = 0; k < 3; ++k) c[k] = Blend::c(l.c[k], b.c[k], l.a, b.a);
    d[i] = RIP_unpremultiply_alpha(result_alpha(l.a, b.a), c[0], c[1], c[2]);
  }
}

// ---------------------------------------------------------------------------------------------
// Hue modes: an opaque colour E assembled from the hue words of S and D, composited as
// (ce × αs × αb + cs × (1 − αb)) + cb × (1 − αs).

template <UInt32 (*to_word)(UInt32), UInt32 (*to_pixel)(UInt32), UInt32 kFromLayer>
struct WordPick {
  static UInt32 E(UInt32 D, UInt32 S) {
    return to_pixel(((to_word(S) & kFromLayer) | (to_word(D) & ~kFromLayer)) & 0xFFFFFF00u);
  }
};
using HuePick = WordPick<RIP_rgb2hsb, RIP_hsb2rgb, 0xFF000000u>;
using SaturationPick = WordPick<RIP_rgb2hsb, RIP_hsb2rgb, 0x00FF0000u>;
using ColorPick = WordPick<RIP_rgb2hsb, RIP_hsb2rgb, 0xFFFF0000u>;
using LuminosityPick = WordPick<RIP_rgb2hsb, RIP_hsb2rgb, 0x0000FF00u>;
using ColorizePick = WordPick<RIP_rgb2hsv, RIP_hsv2rgb, 0xFFFF0000u>;

// The lightness of S becomes the hue; saturation and lightness of D.
struct PscPick {
  static UInt32 E(UInt32 D, UInt32 S) {
    return RIP_hsv2rgb((RIP_rgb2hsv(S) & 0x0000FF00u) << 16 | (RIP_rgb2hsv(D) & 0x00FFFF00u));
  }
};

template <class Pick>
void hue_row(UInt32* d, const UInt32* s, SInt16 n) {
  const float o = opacity_fraction();
  for (SInt32 i = 0; i < n; ++i) {
    const UInt32 E = Pick::E(d[i], s[i]);
    const Premul b = premultiplied(d[i]);
    const Premul l = premultiplied(s[i], o);
    const float both = l.a * b.a;
    float c[3];
    for (int k = 0; k < 3; ++k) {
      const float ce = static_cast<float>(byte_of(E, k)) * kOneOver255;
      c[k] = (ce * both + l.c[k] * (1.0f - b.a)) + b.c[k] * (1.0f - l.a);
    }
    d[i] = RIP_unpremultiply_alpha(result_alpha(l.a, b.a), c[0], c[1], c[2]);
  }
}

// ---------------------------------------------------------------------------------------------
// Non-separable and table modes.

inline UInt32 luma(UInt32 p) { return 30 * byte_of(p, 0) + 59 * byte_of(p, 1) + 11 * byte_of(p, 2); }

// The brighter pixel goes on top at the opacity (the layer only when strictly brighter).
void zb_row(UInt32* d, const UInt32* s, SInt16 n) {
  const float o = opacity_fraction();
  for (SInt32 i = 0; i < n; ++i) {
    const bool layer_on_top = luma(s[i]) > luma(d[i]);
    const Premul top = premultiplied(layer_on_top ? s[i] : d[i], o);
    const Premul bottom = premultiplied(layer_on_top ? d[i] : s[i]);
    float c[3];
    for (int k = 0; k < 3; ++k) c[k] = bottom.c[k] * (1.0f - top.a) + top.c[k];
    d[i] = RIP_unpremultiply_alpha(result_alpha(top.a, bottom.a), c[0], c[1], c[2]);
  }
}

// Merged as the opacity mode where the position's dissolve value is at most the masked weight.
void dissolve_row(UInt32* d, const UInt32* s, SInt16 n) {
  const UInt32 o = IRIP::float_combine_opacity;
  for (SInt32 i = 0; i < n; ++i) {
    const UInt32 w = ((65535 - (s[i] >> 24) * 257) * o) >> 16;
    if (GetDissolveValue() <= w) separable_row<OpacityBlend>(d + i, s + i, 1);
  }
}

constexpr float kOneOver1024 = 1.0f / 1024.0f;  // 2^-10, exact

// A density sum and its alpha back to a pixel word through the density table.
inline UInt32 from_densities(const RasterMixTables& t, float alpha, const float (&density)[3]) {
  const UInt32 mask = raster_colour_detail::truncate_to_byte(alpha * -255.0f + 255.0f);
  UInt32 out = mask << 24;
  const float scale = alpha > 0.0f ? (1.0f / alpha) * 1024.0f : 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float index = density[k] * scale;
    // Truncated toward zero; the table look-up clamps the index to the table.
    const SInt32 at = index > 2147483520.0f ? 0x7FFFFF80 : (index > 0.0f ? static_cast<SInt32>(index) : 0);
    out |= t.density_at(at) << (16 - 8 * k);
  }
  return out;
}

// Densities instead of colours: the layer's, scaled by its alpha, is added to the backdrop's.
void dye_row(UInt32* d, const UInt32* s, SInt16 n) {
  const float o = opacity_fraction();
  const RasterMixTables t = raster_mix_tables();
  for (SInt32 i = 0; i < n; ++i) {
    const float ab = premultiplied(d[i]).a;
    const float as = premultiplied(s[i], o).a;
    const float both = as * ab;
    float delta[3];
    for (int k = 0; k < 3; ++k) {
      const float db = (static_cast<float>(t.absorption[byte_of(d[i], k)]) * kOneOver1024) * ab;
      const float ds = (static_cast<float>(t.absorption[byte_of(s[i], k)]) * kOneOver1024) * as;
      delta[k] = ((ds + db) * both + db * (1.0f - as)) + ds * (1.0f - ab);
    }
    d[i] = from_densities(t, result_alpha(as, ab), delta);
  }
}

// Gel cover: the layer laid over the backdrop with alpha αs², then its density added with the alpha
// left over (αs − αs²).
void gelcover_row(UInt32* d, const UInt32* s, SInt16 n) {
  const float o = opacity_fraction();
  const RasterMixTables t = raster_mix_tables();
  for (SInt32 i = 0; i < n; ++i) {
    const float ab = premultiplied(d[i]).a;
    const float as = premultiplied(s[i], o).a;
    const float q = as * as;
    const float a1 = (ab + q) - ab * q;
    const float to_byte = a1 > 0.0f ? 255.0f / a1 : 0.0f;
    const float a2 = as - q;
    const float both = a1 * a2;
    float delta[3];
    for (int k = 0; k < 3; ++k) {
      const float sc = static_cast<float>(byte_of(s[i], k));
      const float dc = static_cast<float>(byte_of(d[i], k));
      const float x = (sc * kOneOver255) * q + ((dc * kOneOver255) * ab) * (1.0f - q);
      const UInt32 covered = raster_colour_detail::truncate_to_byte(x * to_byte);
      const float dcov = (static_cast<float>(t.absorption[covered]) * kOneOver1024) * a1;
      const float ds = (static_cast<float>(t.absorption[byte_of(s[i], k)]) * kOneOver1024) * a2;
      delta[k] = ((ds + dcov) * both + dcov * (1.0f - a2)) + ds * (1.0f - a1);
    }
    d[i] = from_densities(t, (a2 + a1) - a1 * a2, delta);
  }
}

// ---------------------------------------------------------------------------------------------
// One row procedure per family: AlphaFamily_<mode>::row.

template <void (*Row)(UInt32*, const UInt32*, SInt16)>
struct AlphaRow {
  static void row(UInt32* d, const UInt32* s, SInt16 n) { Row(d, s, n); }
};

using AlphaFamily_opacity = AlphaRow<separable_row<OpacityBlend>>;
using AlphaFamily_dye = AlphaRow<dye_row>;
using AlphaFamily_colorize = AlphaRow<hue_row<ColorizePick>>;
using AlphaFamily_rev = AlphaRow<separable_row<RevBlend>>;
using AlphaFamily_mul = AlphaRow<separable_row<MulBlend>>;
using AlphaFamily_zb = AlphaRow<zb_row>;
using AlphaFamily_psc = AlphaRow<hue_row<PscPick>>;
using AlphaFamily_dissolve = AlphaRow<dissolve_row>;
using AlphaFamily_screen = AlphaRow<separable_row<ScreenBlend>>;
using AlphaFamily_overlay = AlphaRow<separable_row<OverlayBlend>>;
using AlphaFamily_soft_light = AlphaRow<separable_row<SoftLightBlend>>;
using AlphaFamily_hard_light = AlphaRow<separable_row<HardLightBlend>>;
using AlphaFamily_darken = AlphaRow<separable_row<DarkenBlend>>;
using AlphaFamily_lighten = AlphaRow<separable_row<LightenBlend>>;
using AlphaFamily_difference = AlphaRow<separable_row<DifferenceBlend>>;
using AlphaFamily_hue = AlphaRow<hue_row<HuePick>>;
using AlphaFamily_saturation = AlphaRow<hue_row<SaturationPick>>;
using AlphaFamily_color = AlphaRow<hue_row<ColorPick>>;
using AlphaFamily_luminosity = AlphaRow<hue_row<LuminosityPick>>;
using AlphaFamily_gelcover = AlphaRow<gelcover_row>;

}  // namespace

#define TINVOLO_DEFINE_ALPHA_MERGE_PROC(mode)                                                      \
  void RIP_fc_##mode##_mask_flat_alpha(UInt32* backdrop_row, const UInt32* layer_row, SInt16 count) { \
    if (count <= 0) return;                                                                        \
    AlphaFamily_##mode::row(backdrop_row, layer_row, count);                                       \
  }
TINVOLO_MERGE_MODES(TINVOLO_DEFINE_ALPHA_MERGE_PROC)
#undef TINVOLO_DEFINE_ALPHA_MERGE_PROC
