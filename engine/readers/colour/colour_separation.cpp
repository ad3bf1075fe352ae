/*
 * Converts pixels between RGB and ink amounts using tables held in globals. Going to inks,
 * colorconvert finds the grid cell of a colour and blends its eight corners, remembering the last
 * result. Coming back, colorunconvert turns ink amounts into densities and neugebauer mixes the
 * ink primaries by how much area each combination covers. Nothing here checks the tables for null,
 * so they and n_colors must be in place before a conversion. Loading this code also installs the
 * HSV conversions in the listener hooks.
 */
#include "engine/readers/colour/colour_separation.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/foundation/panels/bound_listeners.h"
#include "engine/foundation/panels/gradient_hooks.h"
#include "engine/picture/raster/colour_mixing.h"
#include "engine/readers/cm_document.h"
#include "engine/readers/colour/color_squares.h"
#include "engine/readers/colour/printable_color.h"

SInt32 printable_colors = 0;
SInt16 n_colors = 3;
SInt16* matrix_ptr = nullptr;
SInt32* red_index = nullptr;
SInt32* green_index = nullptr;
SInt32* blue_index = nullptr;
UInt16* mat_frac = nullptr;
SInt32 r_step = 0;
SInt32 g_step = 0;
SInt32 b_step = 0;
UInt32 lastRGB = kNoLastRGB;
UInt32 lastCMYK = 0;
UInt8 no_undercolor = 0;
UInt8 multicolor_density_tables = 0;
UInt16* cyan_actual = nullptr;
UInt16* magenta_actual = nullptr;
UInt16* yellow_actual = nullptr;
UInt16* black_actual = nullptr;
UInt16 (*local_color_match_set)[3] = nullptr;
UInt8* gamma_map = nullptr;
Handle print_device_handle = nullptr;
Handle print_matrix_handle = nullptr;

UInt32* cur_hsv_color = nullptr;
UInt32* cur_rgb_color = nullptr;

namespace {

constexpr SInt32 kFullDensity = 0x7FFF;

// The grid entry `offset` bytes from matrix_ptr, `inks` components long.
void grid_entry(SInt32 offset, int inks, SInt16* out) {
  // The offset counts bytes, not 16-bit values, so it is added to a byte pointer.
  std::memcpy(out, reinterpret_cast<const UInt8*>(matrix_ptr) + offset, sizeof(SInt16) * static_cast<size_t>(inks));
}

void lerp(const SInt16* a, const SInt16* b, SInt32 fraction, SInt16* out, int inks) {
  // With a 0, b 160 and fraction 0x4000 the result is 80. The largest fraction, 0x7FFF, stops just
  // short of b and gives 159; up to that fraction the product fits 32 bits.
  for (int i = 0; i < inks; ++i) out[i] = static_cast<SInt16>(a[i] + ((fraction * (b[i] - a[i])) >> 15));
}

// Trilinear interpolation of the grid cell of rgb, then ink / 16 limited to 0..255, cyan highest.
UInt32 rgb_to_inks(UInt32 rgb, int inks) {
  const UInt32 r = (rgb >> 16) & 0xFF;
  const UInt32 g = (rgb >> 8) & 0xFF;
  const UInt32 b = rgb & 0xFF;
  // Each index table already holds a byte offset, so the sum is the cell's lowest corner and the
  // steps reach the other seven.
  const SInt32 base = red_index[r] + green_index[g] + blue_index[b];
  const SInt32 fr = mat_frac[r];
  const SInt32 fg = mat_frac[g];
  const SInt32 fb = mat_frac[b];

  SInt16 corner[8][4];
  // Red changes fastest, then green, then blue; the pairings in the blends below depend on this
  // order.
  const SInt32 offsets[8] = {base,          base + r_step,          base + g_step,          base + g_step + r_step,
                             base + b_step, base + b_step + r_step, base + b_step + g_step, base + b_step + g_step + r_step};
  for (int i = 0; i < 8; ++i) grid_entry(offsets[i], inks, corner[i]);

  SInt16 p[4][4];
  for (int i = 0; i < 4; ++i) lerp(corner[2 * i], corner[2 * i + 1], fr, p[i], inks);
  SInt16 q0[4];
  SInt16 q1[4];
  lerp(p[0], p[1], fg, q0, inks);
  lerp(p[2], p[3], fg, q1, inks);
  SInt16 result[4];
  lerp(q0, q1, fb, result, inks);

  UInt32 pixel = 0;
  for (int i = 0; i < inks; ++i) {
    // Grid amounts are in sixteenths, so 80 becomes 5. The clamp keeps negative or oversized
    // entries from spilling into a neighbouring ink's byte.
    const UInt32 ink = static_cast<UInt32>(std::clamp(result[i] >> 4, 0, 255));
    pixel |= ink << (24 - 8 * i);
  }
  return pixel;
}

// The share of a weight that a density moves to the side with that ink.
SInt32 ink_share(SInt32 weight, SInt32 density) {
  if (density == 0) return 0;
  // The multiplication would leave a remainder at full density (0x7FFF of 0x7FFF gives 0x7FFE), so
  // full coverage moves the whole weight.
  if (density == kFullDensity) return weight;
  return static_cast<SInt32>((SInt64{weight} * density) >> 15);
}

// densities: cyan, magenta, yellow, black.
UInt32 neugebauer(const SInt32* densities, int inks) {
  // Weights indexed by the set of inks present (bit 0 cyan, 1 magenta, 2 yellow, 3 black), built by
  // splitting yellow's two weights by magenta, those by cyan and, with four inks, those by black.
  SInt32 weight[16] = {};
  weight[0] = kFullDensity - densities[2];
  weight[4] = densities[2];
  struct Split {
    int density;
    int bit;
  };
  // Pairs of density index and primary bit. Each pass doubles the list of combinations, from 2 to
  // 4 to 8, and to 16 with black.
  const Split splits[3] = {{1, 2}, {0, 1}, {3, 8}};
  int present[16] = {0, 4};
  int count = 2;
  for (int s = 0; s < (inks == 4 ? 3 : 2); ++s) {
    for (int j = 0; j < count; ++j) {
      const int i = present[j];
      const SInt32 moved = ink_share(weight[i], densities[splits[s].density]);
      // What moves is subtracted here, so the weights still add up to 0x7FFF despite rounding.
      // Full cyan alone ends with all of it in weight[1].
      weight[i] -= moved;
      weight[i | splits[s].bit] = moved;
      present[count + j] = i | splits[s].bit;
    }
    count *= 2;
  }

  UInt32 pixel = 0;
  for (int channel = 0; channel < 3; ++channel) {
    UInt32 sum = 0;
    for (int i = 0; i < (inks == 4 ? 16 : 8); ++i)
      if (weight[i] != 0) sum += (UInt32{local_color_match_set[i][channel]} * static_cast<UInt32>(weight[i])) >> 15;
    // A sum of 2048 reads entry 510; sums above 4112 would pass the table's end and are held at
    // 1023.
    const UInt32 index = std::min<UInt32>((sum * 255) >> 10, 1023);
    pixel |= UInt32{gamma_map[index]} << (16 - 8 * channel);
  }
  return pixel;
}

// The two colour listeners reach their conversions through these (and the current-colour update through
// the one the start-up installs, engine/autopaint/startup/brush_engine_startup.h).
struct CurrentColourHooks {
  // Runs when the program's static objects are initialised, so no start-up call is needed.
  CurrentColourHooks() {
    gBoundListenerHooks.rgb2hsv = rgb2hsv;
    gBoundListenerHooks.hsv2rgb = hsv2rgb;
  }
} const install_current_colour_hooks;

}  // namespace

void cmy_lerp(const SInt16* a, const SInt16* b, SInt32 fraction, SInt16* out) { lerp(a, b, fraction, out, 3); }
void cmyk_lerp(const SInt16* a, const SInt16* b, SInt32 fraction, SInt16* out) { lerp(a, b, fraction, out, 4); }

UInt32 RGB_to_CMY(UInt32 rgb) { return rgb_to_inks(rgb, 3); }
UInt32 RGB_to_CMYK(UInt32 rgb) { return rgb_to_inks(rgb, 4); }

void colorconvert(const UInt32* in, UInt32* out, SInt32 count) {
  for (SInt32 i = 0; i < count; ++i) {
    const UInt32 rgb = in[i] & 0x00FFFFFFu;
    // This shortcut leaves the cache untouched.
    if (n_colors == 4 && no_undercolor && rgb == 0) {
      out[i] = 0x000000FFu;
      continue;
    }
    // The masked value can't equal kNoLastRGB, so an empty cache misses. The key is the colour
    // alone: after a change of tables or of n_colors, lastRGB must be reset or the old inks come
    // back.
    if (rgb != lastRGB) {
      lastCMYK = n_colors == 4 ? RGB_to_CMYK(rgb) : RGB_to_CMY(rgb);
      lastRGB = rgb;
    }
    out[i] = lastCMYK;
  }
}

void colorunconvert(const UInt32* in, UInt32* out, SInt32 count) {
  const bool own_tables = multicolor_density_tables != 0;
  const UInt16* tables[4] = {cyan_actual, own_tables ? magenta_actual : cyan_actual,
                             own_tables ? yellow_actual : cyan_actual, own_tables ? black_actual : cyan_actual};
  for (SInt32 i = 0; i < count; ++i) {
    SInt32 d[4];
    // All four inks are looked up even when n_colors is 3, so separate tables must include black.
    for (int ink = 0; ink < 4; ++ink) d[ink] = tables[ink][(in[i] >> (24 - 8 * ink)) & 0xFF];
    out[i] = n_colors == 4 ? Neugebauer4(d[0], d[1], d[2], d[3]) : Neugebauer3(d[0], d[1], d[2]);
  }
}

UInt32 Neugebauer3(SInt32 c, SInt32 m, SInt32 y) {
  const SInt32 d[4] = {c, m, y, 0};
  return neugebauer(d, 3);
}

UInt32 Neugebauer4(SInt32 c, SInt32 m, SInt32 y, SInt32 k) {
  const SInt32 d[4] = {c, m, y, k};
  return neugebauer(d, 4);
}

bool separation_setup(const unsigned char* name) { return separation_setup_dot_gain(name, false); }

bool separation_setup_dot_gain(const unsigned char*, bool) { return false; }

void separation_terminate() {}

bool seps_going() { return print_device_handle != nullptr && print_matrix_handle != nullptr; }

ICMDocument* createNewCMDocument() { return nullptr; }

CMConvertFromCMYK::CMConvertFromCMYK(std::wstring file_name) : file_name_(std::move(file_name)) {}

CMConvertFromCMYK::~CMConvertFromCMYK() {
  if (source_ != nullptr) source_->Release();
  if (target_ != nullptr) target_->Release();
}

bool CMConvertFromCMYK::prepare(ICMDocument*, const UInt8*, SInt32, bool, bool) { return false; }

void CMConvertFromCMYK::performConvert(const UInt32*, UInt32*, SInt32) {}

