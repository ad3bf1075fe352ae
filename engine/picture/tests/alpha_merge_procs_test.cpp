#include "engine/picture/compositing/alpha_merge_procs.h"

#include "engine/foundation/colour/mixing_tables.h"
#include "engine/picture/compositing/raster_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class AlphaMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    RIP_SetAbsorbtionDensityTables(Renderer::getAbsorptionTable(), Renderer::getDensityTable());
  }
  void TearDown() override { RIP_SetAbsorbtionDensityTables(nullptr, nullptr, 0); }

  static UInt32 merge(MergeProc proc, UInt16 opacity, UInt32 backdrop, UInt32 layer) {
    IRIP::float_combine_opacity = opacity;
    proc(&backdrop, &layer, 1);
    return backdrop;
  }
};

UInt32 byte_at(UInt32 p, int shift) { return (p >> shift) & 0xFF; }

// ---- A double-precision rendering of the general compositing formula ----------------------------
// co = cs (1 − αb) + cb (1 − αs) + αs αb B(Cs, Cb), with B the mode's blend of the plain colours.

using Blend = double (*)(double Cs, double Cb);

double soft_light_blend(double Cs, double Cb) {
  // The premultiplied three-branch form, divided by αs αb.
  if (2 * Cs < 1) return Cb + (2 * Cs - 1) * Cb * (1 - Cb);
  if (8 * Cb <= 1) return Cb + (2 * Cs - 1) * Cb * (1 - Cb) * (3 - 8 * Cb);
  return Cb + (2 * Cs - 1) * (std::sqrt(Cb) - Cb);
}

struct SeparableMode {
  const char* name;
  MergeProc proc;
  Blend blend;
};

const SeparableMode kSeparable[] = {
    {"opacity", &RIP_fc_opacity_mask_flat_alpha, [](double Cs, double) { return Cs; }},
    {"screen", &RIP_fc_screen_mask_flat_alpha, [](double Cs, double Cb) { return Cs + Cb - Cs * Cb; }},
    {"mul", &RIP_fc_mul_mask_flat_alpha, [](double Cs, double Cb) { return Cs * Cb; }},
    {"darken", &RIP_fc_darken_mask_flat_alpha, [](double Cs, double Cb) { return std::fmin(Cs, Cb); }},
    {"lighten", &RIP_fc_lighten_mask_flat_alpha, [](double Cs, double Cb) { return std::fmax(Cs, Cb); }},
    {"difference", &RIP_fc_difference_mask_flat_alpha, [](double Cs, double Cb) { return std::fabs(Cs - Cb); }},
    {"rev", &RIP_fc_rev_mask_flat_alpha, [](double, double Cb) { return 1 - Cb; }},
    {"overlay", &RIP_fc_overlay_mask_flat_alpha,
     [](double Cs, double Cb) { return 2 * Cb < 1 ? 2 * Cs * Cb : 1 - 2 * (1 - Cs) * (1 - Cb); }},
    {"hard_light", &RIP_fc_hard_light_mask_flat_alpha,
     [](double Cs, double Cb) { return 2 * Cs < 1 ? 2 * Cs * Cb : 1 - 2 * (1 - Cs) * (1 - Cb); }},
    {"soft_light", &RIP_fc_soft_light_mask_flat_alpha, &soft_light_blend},
};

UInt32 reference(Blend blend, UInt32 D, UInt32 S, UInt16 opacity) {
  const double o = opacity / 65536.0;
  const double ab = 1 - (D >> 24) / 255.0, as = (1 - (S >> 24) / 255.0) * o;
  const double A = as + ab - as * ab;
  if (A <= 0) return 0xFF000000u;
  UInt32 out = static_cast<UInt32>(255 - 255 * A) << 24;
  for (int shift : {16, 8, 0}) {
    const double Cb = byte_at(D, shift) / 255.0, Cs = byte_at(S, shift) / 255.0;
    const double co = Cs * as * (1 - ab) + Cb * ab * (1 - as) + as * ab * blend(Cs, Cb);
    out |= static_cast<UInt32>(std::fmin(co / A, 1.0) * 255) << shift;
  }
  return out;
}

bool within_one(UInt32 a, UInt32 b) {
  for (int shift : {24, 16, 8, 0})
    if (std::abs(static_cast<int>(byte_at(a, shift)) - static_cast<int>(byte_at(b, shift))) > 1) return false;
  return true;
}

std::string hex(UInt32 v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

}  // namespace

TEST_F(AlphaMerge, SeparableModesFollowTheCompositingFormulaToWithinOneLevel) {
  const UInt32 masks[] = {0, 1, 64, 128, 200, 254, 255};
  const UInt32 colours[] = {0x000000, 0xFFFFFF, 0x808080, 0x20E070, 0xC81E64, 0x0A0B0C, 0xF0F5FA};
  const UInt16 opacities[] = {1, 16384, 32768, 65535};
  for (const auto& mode : kSeparable) {
    int checked = 0;
    for (UInt16 o : opacities)
      for (UInt32 mD : masks)
        for (UInt32 mS : masks)
          for (UInt32 cD : colours)
            for (UInt32 cS : colours) {
              const UInt32 D = mD << 24 | cD, S = mS << 24 | cS;
              const UInt32 got = merge(mode.proc, o, D, S);
              const UInt32 want = reference(mode.blend, D, S, o);
              ASSERT_TRUE(within_one(got, want)) << mode.name << " o " << o << " D " << hex(D) << " S "
                                                 << hex(S) << ": " << hex(got) << " vs " << hex(want);
              ++checked;
            }
    EXPECT_EQ(checked, 4 * 7 * 7 * 7 * 7);
  }
}

TEST_F(AlphaMerge, GoldenEdgeCases) {
  struct Case {
    const char* what;
    MergeProc proc;
    UInt16 opacity;
    UInt32 backdrop, layer, expected;
  };
  const Case cases[] = {
      // o' = 65535 / 65536 = 0.99998474: c = o', A = 1, trunc(255 × o') = trunc(254.996) = 254.
      {"white over black at full opacity", &RIP_fc_opacity_mask_flat_alpha, 65535, 0x00000000, 0x00FFFFFF,
       0x00FEFEFE},
      // Over a transparent backdrop c = cs and A = αs, so c / A gives back the layer colour; mask
      // trunc(255 − 255 × 0.99998474) = trunc(0.0039) = 0.
      {"opaque layer over transparent keeps its colour", &RIP_fc_opacity_mask_flat_alpha, 65535, 0xFF000000,
       0x00804020, 0x00804020},
      // o' = 0.5: A = 0.5, mask trunc(255 − 127.5) = 127.
      {"half opacity over transparent", &RIP_fc_opacity_mask_flat_alpha, 32768, 0xFF000000, 0x00804020,
       0x7F804020},
      {"transparent over transparent", &RIP_fc_screen_mask_flat_alpha, 65535, 0xFF000000, 0xFF123456,
       0xFF000000},
      {"transparent over transparent, hue mode", &RIP_fc_hue_mask_flat_alpha, 65535, 0xFF000000, 0xFF123456,
       0xFF000000},
      // Soft light over αb = 0: m = 0, t = (…) × cb = 0, so c = cs: the layer colour, dark or light.
      {"soft light over transparent, dark layer", &RIP_fc_soft_light_mask_flat_alpha, 65535, 0xFF000000,
       0x00200A40, 0x00200A40},
      {"soft light over transparent, light layer", &RIP_fc_soft_light_mask_flat_alpha, 65535, 0xFF000000,
       0x00C8F0A0, 0x00C8F0A0},
      // zb, o' = 0.25: white backdrop (luma 25,500) over red layer (luma 7,650): backdrop on top at
      // 0.25: red 1 × 0.75 + 0.25 = 1 → 255; green and blue 0 × 0.75 + 0.25 → trunc(63.75) = 63.
      {"zb, brighter backdrop laid over the layer", &RIP_fc_zb_mask_flat_alpha, 16384, 0x00FFFFFF, 0x00FF0000,
       0x00FF3F3F},
      // Layer brighter: layer on top at 0.25: green 0 × 0.75 + 0.25 → 63, red 1 → 255, blue 63.
      {"zb, brighter layer on top", &RIP_fc_zb_mask_flat_alpha, 16384, 0x00FF0000, 0x00FFFFFF, 0x00FF3F3F},
      // Equal luma (30 × 59 = 59 × 30 = 1,770): the backdrop (59, 0, 0) stays on top at 0.25 over the layer
      // (0, 30, 0): red 59/255 × 0.25 × 255 = 14.75 → 14, green 30/255 × 0.75 × 255 = 22.5 → 22 (the
      // layer on top would give 44 and 7).
      {"zb, equal luma keeps the backdrop on top", &RIP_fc_zb_mask_flat_alpha, 16384, 0x003B0000, 0x00001E00,
       0x000E1600},
      // Hue mode with a grey backdrop: E takes the layer's hue but the backdrop's saturation 0, so
      // E is the backdrop's grey; at o' ≈ 1 over opaque grey the grey stays (trunc may lose a level).
      {"hue over grey keeps grey", &RIP_fc_hue_mask_flat_alpha, 65535, 0x00808080, 0x00FF0000, 0x00808080},
  };
  for (const auto& c : cases) {
    const UInt32 got = merge(c.proc, c.opacity, c.backdrop, c.layer);
    EXPECT_TRUE(within_one(got, c.expected)) << c.what << ": " << hex(got);
  }
  // These are exact.
  EXPECT_EQ(merge(&RIP_fc_opacity_mask_flat_alpha, 65535, 0x00000000, 0x00FFFFFF), 0x00FEFEFEu);
  EXPECT_EQ(merge(&RIP_fc_opacity_mask_flat_alpha, 65535, 0xFF000000, 0x00804020), 0x00804020u);
  EXPECT_EQ(merge(&RIP_fc_opacity_mask_flat_alpha, 32768, 0xFF000000, 0x00804020) >> 24, 127u);
  EXPECT_EQ(merge(&RIP_fc_screen_mask_flat_alpha, 65535, 0xFF000000, 0xFF123456), 0xFF000000u);
  EXPECT_EQ(merge(&RIP_fc_soft_light_mask_flat_alpha, 65535, 0xFF000000, 0x00200A40), 0x00200A40u);
  EXPECT_EQ(merge(&RIP_fc_soft_light_mask_flat_alpha, 65535, 0xFF000000, 0x00C8F0A0), 0x00C8F0A0u);
  EXPECT_EQ(merge(&RIP_fc_zb_mask_flat_alpha, 16384, 0x00FFFFFF, 0x00FF0000), 0x00FF3F3Fu);
}

TEST_F(AlphaMerge, SoftLightDarkensWithADarkLayerAndLightensWithALightOne) {
  // Mid grey 128 under black and white at o' ≈ 1, in each of the three branches' backdrops.
  for (UInt32 grey : {0x10u, 0x80u, 0xE0u}) {
    const UInt32 D = grey * 0x010101u;
    const UInt32 darker = merge(&RIP_fc_soft_light_mask_flat_alpha, 65535, D, 0x00000000);
    const UInt32 lighter = merge(&RIP_fc_soft_light_mask_flat_alpha, 65535, D, 0x00FFFFFF);
    EXPECT_LT(byte_at(darker, 16), grey) << grey;
    EXPECT_GT(byte_at(lighter, 16), grey) << grey;
  }
}

TEST_F(AlphaMerge, TransparentPixelsInTheDyeModeTakeTheFirstDensity) {
  const UInt32 d0 = Renderer::getDensityTable()[0];
  EXPECT_EQ(merge(&RIP_fc_dye_mask_flat_alpha, 65535, 0xFF000000, 0xFF808080), 0xFF000000u | d0 * 0x010101u);
}

TEST_F(AlphaMerge, DyeAndGelCoverOverTransparentGiveTheLayerThroughTheTables) {
  // Over αb = 0 the dye density is δs (1 − 0) = absorption[s] / 1024 × αs and A = αs, so the index is
  // absorption[s]: density[absorption[s]], the table pair's round trip of s.
  const SInt16* absorption = Renderer::getAbsorptionTable();
  const UInt8* density = Renderer::getDensityTable();
  for (UInt32 v : {0u, 40u, 128u, 250u}) {
    const UInt32 S = v * 0x010101u;
    const UInt32 expected_channel = density[absorption[v]];
    const UInt32 dye = merge(&RIP_fc_dye_mask_flat_alpha, 65535, 0xFF000000, S);
    EXPECT_EQ(dye >> 24, 0u) << v;
    EXPECT_NEAR(static_cast<int>(byte_at(dye, 16)), static_cast<int>(expected_channel), 2) << v;
  }
  // Gel cover at o' ≈ 1 over opaque black: q ≈ 1 covers the backdrop with the layer, a2 ≈ 0 adds
  // almost nothing, so the result is about the layer's round trip and opaque.
  const UInt32 gel = merge(&RIP_fc_gelcover_mask_flat_alpha, 65535, 0x00000000, 0x00808080);
  EXPECT_EQ(gel >> 24, 0u);
  EXPECT_NEAR(static_cast<int>(byte_at(gel, 8)), static_cast<int>(density[absorption[128]]), 2);
  // Transparent layer: q = a2 = 0, A1 = αb; the backdrop comes back through the tables.
  const UInt32 kept = merge(&RIP_fc_gelcover_mask_flat_alpha, 65535, 0x00404040, 0xFF808080);
  EXPECT_EQ(kept >> 24, 0u);
  EXPECT_NEAR(static_cast<int>(byte_at(kept, 0)), static_cast<int>(density[absorption[0x40]]), 1);
}

TEST_F(AlphaMerge, DissolveMergesWhereTheValueEqualsTheWeight) {
  // With mS = 0, w = (65535 × o) >> 16, which is v for o = v + 1 and v − 1 for o = v.
  const UInt16 v = hash(17, 23);
  ASSERT_GT(v, 1);
  ASSERT_LT(v, 65535);
  auto dissolve = [](UInt16 o) {
    SetDissolvePosition(17, 23);
    UInt32 D = 0xFF000000, S = 0x00804020;
    IRIP::float_combine_opacity = o;
    RIP_fc_dissolve_mask_flat_alpha(&D, &S, 1);
    return D;
  };
  EXPECT_EQ(dissolve(static_cast<UInt16>(v + 1)) & 0x00FFFFFF, 0x00804020u);
  EXPECT_EQ(dissolve(v), 0xFF000000u);
}

TEST_F(AlphaMerge, EveryModeWritesTheMergedAlphaAndIgnoresEmptyCounts) {
#define ENTRY(mode) {#mode, &RIP_fc_##mode##_mask_flat_alpha},
  const std::pair<const char*, MergeProc> procs[] = {TINVOLO_MERGE_MODES(ENTRY)};
#undef ENTRY
  for (const auto& [name, proc] : procs) {
    // Opaque layer at opacity 32768 over a transparent backdrop: A = 0.5, mask byte trunc(255 − 127.5)
    // = 127 (zb too: the bright layer goes on top). Gel cover lays the layer down at αs² = 0.25 and adds
    // 0.25 more: A2 = 0.5 − 0.0625 = 0.4375, mask trunc(255 × 0.5625) = trunc(143.4) = 143. Dissolve
    // merges only where its value falls under the weight.
    UInt32 row[2] = {0xFF000000, 0xFF000000};
    const UInt32 layer[2] = {0x00C0C0C0, 0x00C0C0C0};
    IRIP::float_combine_opacity = 32768;
    SetDissolvePosition(0, 0);
    proc(row, layer, 0);
    proc(row, layer, -3);
    EXPECT_EQ(row[0], 0xFF000000u) << name;
    if (std::string(name) == "dissolve") continue;
    proc(row, layer, 1);
    EXPECT_EQ(row[0] >> 24, std::string(name) == "gelcover" ? 143u : 127u) << name;
    EXPECT_EQ(row[1], 0xFF000000u) << name;
  }
}
