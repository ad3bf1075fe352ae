/*
 * Checks the RIP_fc_ merge procedures, which combine a row of layer pixels into a backdrop row in
 * place, against a plain second rendering of the same arithmetic. reference() turns a family and a
 * mask variant into a weight and, for most families, a target colour that ref_mix() moves the
 * backdrop toward; random rows must match it bit for bit. Other tests pin literal results, the
 * procedure float_combine_setup() installs, and the dissolve hash. Opacity and dissolve position
 * are shared engine state, so tests set them before running a procedure that reads them.
 */
#include "engine/picture/compositing/merge_procs.h"

#include "engine/foundation/colour/mixing_tables.h"
#include "engine/picture/compositing/alpha_merge_procs.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/raster/raster_colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Every named procedure with its family (order of TINVOLO_MERGE_MODES, 20 = full opacity) and
// variant (layer axis unmask/invmask/mask major, backdrop axis flat/norm/inv minor).
struct NamedProc {
  std::string name;
  MergeProc proc;
  int family;
  int variant;
};

// Builds the list by macro expansion, nine variants to a family. named() indexes into this order
// and reference() switches on the family number, so a mode inserted in the middle of
// TINVOLO_MERGE_MODES shifts both.
std::vector<NamedProc> all_procs() {
  std::vector<NamedProc> procs;
  int family = 0, variant = 0;
#define ENTRY(mode, layer, backdrop) \
  procs.push_back({#mode "_" #layer "_" #backdrop, &RIP_fc_##mode##_##layer##_##backdrop, family, variant++});
// Restarts the variant count for each mode; ENTRY advances it, so the nine entries get 0 to 8.
#define FAMILY(mode)                    \
  variant = 0;                          \
  TINVOLO_MERGE_VARIANTS(ENTRY, mode) \
  ++family;
  TINVOLO_MERGE_MODES(FAMILY)
  FAMILY(max)
#undef FAMILY
#undef ENTRY
  return procs;
}

// Family 4, variant 6 is entry 4 * 9 + 6 = 42. Neither index is range-checked.
MergeProc named(int family, int variant) {
  static const std::vector<NamedProc> procs = all_procs();
  return procs[family * 9 + variant].proc;
}

// One procedure per mode, for the mask_flat variant only. The max family has no entry here, so
// family must stay below kMax.
MergeProc alpha_named(int family) {
#define ENTRY(mode) &RIP_fc_##mode##_mask_flat_alpha,
  static const MergeProc procs[] = {TINVOLO_MERGE_MODES(ENTRY)};
#undef ENTRY
  return procs[family];
}

constexpr int kMax = 20;

// ---- A plain per-pixel rendering of the merge rules, written out from the mode table ----------

UInt32 ch(UInt32 p, int shift) { return (p >> shift) & 0xFF; }

// Moves each colour channel of D toward E by w / 65536, rounded, and keeps D's mask byte. With w =
// 65535 the result is exactly E: from 0 to 255, 32767 * 255 + 16383 = 8371968, and divided by
// 32768 that gives 255.
UInt32 ref_mix(UInt32 D, UInt32 E, UInt32 w) {
  // Halving the weight keeps the product with a channel difference of up to 255 inside 32 signed
  // bits, at the cost of its lowest bit.
  const SInt32 w15 = static_cast<SInt32>(w / 2);
  UInt32 out = D & 0xFF000000;
  for (int shift : {16, 8, 0}) {
    const SInt32 d = static_cast<SInt32>(ch(D, shift)), e = static_cast<SInt32>(ch(E, shift));
    const SInt32 diff = w15 * (e - d) + 16383;
    // Division in C++ truncates toward zero, so negative values are rounded down by hand. For d =
    // 1, e = 0 at full weight diff is -16384 and the result must be -1, where plain division would
    // give 0.
    const SInt32 floor_div = diff >= 0 ? diff / 32768 : -((-diff + 32767) / 32768);
    out |= static_cast<UInt32>(d + floor_div) << shift;
  }
  return out;
}

// Scales opacity o by the mask factors of the variant. A single mask byte is widened by 257, so
// 255 becomes 65535, while two bytes are multiplied directly and reach only 255 * 255 = 65025.
UInt32 ref_weight(int variant, UInt32 o, UInt32 mS, UInt32 mD) {
  const double od = o;
  const double factor[9] = {
      1.0,
      mD * 257.0 / 65536.0,
      (65535.0 - mD * 257.0) / 65536.0,
      mS * 257.0 / 65536.0,
      mS * mD / 65536.0,
      mS * (255.0 - mD) / 65536.0,
      (65535.0 - mS * 257.0) / 65536.0,
      (255.0 - mS) * mD / 65536.0,
      (255.0 - mS) * (255.0 - mD) / 65536.0};
  // Without masks the opacity is used untouched. Even a full mask byte costs a little in the other
  // variants: o = 65535 becomes 65534 after the factor 65535 / 65536 and truncation.
  if (variant == 0) return o;
  return static_cast<UInt32>(factor[variant] * od);  // exact: the products are below 2^53
}

// Leaves the top byte 0, which does no harm because ref_mix() takes the mask byte from D.
UInt32 per_channel(UInt32 D, UInt32 S, UInt32 (*f)(UInt32, UInt32)) {
  return f(ch(D, 16), ch(S, 16)) << 16 | f(ch(D, 8), ch(S, 8)) << 8 | f(ch(D, 0), ch(S, 0));
}

// The weights add up to 100 and the sum is not divided, so only comparisons between two luma
// values make sense.
UInt32 luma(UInt32 p) { return 30 * ch(p, 16) + 59 * ch(p, 8) + 11 * ch(p, 0); }

// Returns the merged backdrop pixel; v is the dissolve value for the pixel.
UInt32 reference(int family, int variant, UInt32 o, UInt32 D, UInt32 S, UInt16 v) {
  const UInt32 mS = S >> 24, mD = D >> 24;
  const SInt16* A = Renderer::getAbsorptionTable();
  const UInt8* Dt = Renderer::getDensityTable();
  // The max family ignores o. Its weights are the bare mask products, without the extra truncation
  // of ref_weight(), so a full single mask gives 65535 here and not 65534.
  if (family == kMax) {
    const UInt32 full[9] = {65535,          mD * 257,           65535 - mD * 257,
                            mS * 257,       mS * mD,            mS * (255 - mD),
                            65535 - mS * 257, (255 - mS) * mD, (255 - mS) * (255 - mD)};
    if (variant == 0) return (D & 0xFF000000) | (S & 0xFFFFFF);
    if (variant == 6) {
      // In mask_flat the layer's mask byte protects: 255 keeps the backdrop and 0 lets the layer
      // colour through whole.
      if (mS == 255) return D;
      if (mS == 0) return (D & 0xFF000000) | (S & 0xFFFFFF);
    }
    return ref_mix(D, S, full[variant]);
  }
  UInt32 w = ref_weight(variant, o, mS, mD);
  UInt32 E = 0;
  switch (family) {
    case 0:  // opacity
      if (variant == 6) {
        if (mS == 255) return D;
        // An unprotected layer pixel takes the opacity itself, since the factor 65535 / 65536
        // would lower it: 32768 would become 32767.
        if (mS == 0) w = o;
      }
      E = S;
      break;
    case 1: {  // dye
      // The weight is 0 here, but the code below would still send the backdrop through both
      // tables, so the skip states the exact result without relying on that round trip.
      if (variant == 6 && mS == 255) return D;
      // The layer's absorption, scaled by the weight, is added to the backdrop's absorption, and
      // the density table turns the sum back into a channel value.
      UInt32 out = D & 0xFF000000;
      for (int shift : {16, 8, 0})
        out |= static_cast<UInt32>(
                   Dt[A[ch(D, shift)] + ((static_cast<SInt32>(w) * A[ch(S, shift)]) >> 16)])
               << shift;
      return out;
    }
    case 2:  // colorize
      // The two upper bytes come from the layer and the two lower ones from the backdrop.
      E = RIP_hsv2rgb((RIP_rgb2hsv(S) & 0xFFFF0000) | (RIP_rgb2hsv(D) & 0xFFFF));
      break;
    case 3:
      E = 0xFFFFFF - (D & 0xFFFFFF);
      break;
    case 4:
      // Dividing by 256 instead of 255 means white times white gives 255 * 255 / 256 = 254, which
      // the golden case for multiply pins.
      E = per_channel(D, S, [](UInt32 d, UInt32 s) { return d * s / 256; });
      break;
    case 5:
      // Equal luma keeps the backdrop; only a strictly brighter layer pixel is mixed in.
      if (luma(D) >= luma(S)) return D;
      E = S;
      break;
    case 6:  // psc
      // The layer's byte at bits 8 to 15 replaces the backdrop's top byte, and the backdrop's
      // three lower bytes stay.
      E = RIP_hsv2rgb(((RIP_rgb2hsv(S) >> 8) & 0xFF) << 24 | (RIP_rgb2hsv(D) & 0xFFFFFF));
      break;
    case 7:  // dissolve
      // The weight decides whether the pixel is copied, not how far it moves. The comparison is
      // strict, so v = 65535 is never copied, even at the highest weight.
      return v < w ? (D & 0xFF000000) | (S & 0xFFFFFF) : D;
    case 8:
      E = per_channel(D, S, [](UInt32 d, UInt32 s) { return 255 - (255 - d) * (255 - s) / 255; });
      break;
    case 9:
      E = per_channel(D, S, [](UInt32 d, UInt32 s) {
        // The backdrop picks the branch. For d = 100, s = 200 it gives 40000 / 255 = 156; for d =
        // 200, s = 100 it gives 255 - 155 * 111 / 255 = 188.
        return d < 128 ? 2 * d * s / 255 : 255 - (255 - s) * (511 - 2 * d) / 255;
      });
      break;
    case 10:
      E = per_channel(D, S, [](UInt32 d, UInt32 s) {
        // The layer picks the branch, and the divisor 510 halves its effect. For d = 200, s = 64
        // the result is 200 - 64 * 200 / 510 = 175.
        return s < 128 ? d - (128 - s) * d / 510 : d + (s - 128) * (255 - d) / 510;
      });
      break;
    case 11:
      E = per_channel(D, S, [](UInt32 d, UInt32 s) {
        // The overlay formula with the roles of d and s exchanged, so here the layer picks the
        // branch.
        return s < 128 ? 2 * d * s / 255 : 255 - (255 - d) * (511 - 2 * s) / 255;
      });
      break;
    case 12:
      E = per_channel(D, S, [](UInt32 d, UInt32 s) { return std::min(d, s); });
      break;
    case 13:
      E = per_channel(D, S, [](UInt32 d, UInt32 s) { return std::max(d, s); });
      break;
    case 14: {  // difference
      UInt32 out = D & 0xFF000000;
      for (int shift : {16, 8, 0}) {
        // This mode weights the layer channel before subtracting and skips ref_mix(). At full
        // weight 255 becomes 254, so white on white leaves 1, not 0.
        const SInt32 t = static_cast<SInt32>((w * ch(S, shift)) >> 16);
        out |= static_cast<UInt32>(std::abs(static_cast<SInt32>(ch(D, shift)) - t)) << shift;
      }
      return out;
    }
    case 15:
      E = RIP_hsb2rgb((RIP_rgb2hsb(S) & 0xFF000000) | (RIP_rgb2hsb(D) & 0x00FFFFFF));
      break;
    case 16:
      // A layer pixel with a zero saturation byte leaves the backdrop alone, except in variant 5
      // (invmask_inv), where it does desaturate. Treating all variants alike would break the
      // golden case for that variant.
      if (variant != 5 && (RIP_rgb2hsb(S) & 0x00FF0000) == 0) return D;
      E = RIP_hsb2rgb((RIP_rgb2hsb(S) & 0x00FF0000) | (RIP_rgb2hsb(D) & 0xFF00FFFF));
      break;
    case 17:
      E = RIP_hsb2rgb((RIP_rgb2hsb(S) & 0xFFFF0000) | (RIP_rgb2hsb(D) & 0x0000FFFF));
      break;
    case 18:
      E = RIP_hsb2rgb((RIP_rgb2hsb(S) & 0x0000FF00) | (RIP_rgb2hsb(D) & 0xFFFF00FF));
      break;
    case 19: {  // gel cover
      // The two end weights are settled without the tables, so they give exactly the backdrop or
      // the layer colour.
      if (w == 0) return D;
      if (w == 65535) return (D & 0xFF000000) | (S & 0xFFFFFF);
      const SInt32 h = static_cast<SInt32>(w >> 1);
      // Of 65536 parts, f is about the square of the weight and g about weight times its
      // complement. At w = 32768, h is 16384, f is 16384 and g is 16383, so the backdrop moves a
      // quarter of the way to the layer and then gains a quarter of the layer's absorption.
      const SInt32 f = h * h / 16384;
      const SInt32 g = h * static_cast<SInt32>((65535 - w) >> 1) / 16384;
      UInt32 out = D & 0xFF000000;
      for (int shift : {16, 8, 0}) {
        const SInt32 d = static_cast<SInt32>(ch(D, shift)), s = static_cast<SInt32>(ch(S, shift));
        const SInt32 moved = d + (((s - d) * f) >> 16);
        out |= static_cast<UInt32>(Dt[A[moved] + ((g * A[s]) >> 16)]) << shift;
      }
      return out;
    }
  }
  return ref_mix(D, E, w);
}

// Rows with mask bytes at the edges (0, 255) as often as in between.
void random_rows(std::mt19937& rng, std::vector<UInt32>& d, std::vector<UInt32>& s) {
  const auto mask = [&rng]() -> UInt32 {
    switch (rng() % 4) {
      case 0: return 0;
      case 1: return 255;
      default: return rng() & 0xFF;
    }
  };
  for (size_t i = 0; i < d.size(); ++i) {
    d[i] = mask() << 24 | (rng() & 0xFFFFFF);
    s[i] = mask() << 24 | (rng() & 0xFFFFFF);
  }
  // Some greys and equal pixels for the saturation and zb rules.
  for (size_t i = 0; i < d.size(); i += 7) s[i] = (s[i] & 0xFF000000) | (rng() & 0xFF) * 0x010101;
  for (size_t i = 3; i < d.size(); i += 11) s[i] = (s[i] & 0xFF000000) | (d[i] & 0xFFFFFF);
}

// Installs the same absorption and density tables that reference() reads, since dye and gel cover
// results depend on them, and clears them after each test.
class MergeProcs : public ::testing::Test {
 protected:
  void SetUp() override {
    RIP_SetAbsorbtionDensityTables(Renderer::getAbsorptionTable(), Renderer::getDensityTable());
  }
  void TearDown() override { RIP_SetAbsorbtionDensityTables(nullptr, nullptr, 0); }
};

}  // namespace

TEST_F(MergeProcs, EveryProcedureFollowsItsModeAndWeight) {
  std::mt19937 rng(4711);
  std::vector<UInt32> d(300), s(300);
  // Zero is absent because it has a test of its own; the other values sit at the ends of the range
  // and around the middle.
  const UInt16 opacities[] = {1, 2, 255, 32768, 40000, 65534, 65535};
  for (const NamedProc& p : all_procs()) {
    for (UInt16 o : opacities) {
      random_rows(rng, d, s);
      std::vector<UInt32> merged = d;
      IRIP::float_combine_opacity = o;
      // The position is set again before each call because dissolve procedures advance it.
      // Starting at -150 makes the 300 pixels cross from negative to positive columns.
      SetDissolvePosition(-150, 77);
      p.proc(merged.data(), s.data(), static_cast<SInt16>(d.size()));
      for (size_t i = 0; i < d.size(); ++i) {
        // Recomputes the value from the pixel's own column, so a procedure that skipped or
        // repeated a step of the dissolve count would fail from that pixel on.
        const UInt16 v = hash(static_cast<SInt16>(-150 + static_cast<int>(i)), 77);
        ASSERT_EQ(merged[i], reference(p.family, p.variant, o, d[i], s[i], v))
            << "RIP_fc_" << p.name << " o=" << o << " pixel " << i << std::hex << " D=" << d[i]
            << " S=" << s[i];
      }
    }
  }
}

TEST_F(MergeProcs, BackdropMaskByteAndEmptyCounts) {
  std::mt19937 rng(99);
  std::vector<UInt32> d(64), s(64);
  std::vector<NamedProc> procs = all_procs();
  // These three have no family in reference(), hence -1; this test checks only the mask byte and
  // the counts.
  procs.push_back({"viewmask_flat", &RIP_fc_viewmask_flat, -1, 0});
  procs.push_back({"max_viewmask_flat", &RIP_fc_max_viewmask_flat, -1, 0});
  procs.push_back({"zero_opacity", &RIP_fc_zero_opacity, -1, 0});
  IRIP::float_combine_opacity = 50000;
  for (const NamedProc& p : procs) {
    random_rows(rng, d, s);
    std::vector<UInt32> merged = d;
    p.proc(merged.data(), s.data(), static_cast<SInt16>(d.size()));
    for (size_t i = 0; i < d.size(); ++i)
      ASSERT_EQ(merged[i] >> 24, d[i] >> 24) << "RIP_fc_" << p.name << " pixel " << i;
    // The count is signed, and zero or a negative count must leave the row untouched; -32768 is
    // the case whose negation does not fit in 16 bits.
    for (SInt16 count : {SInt16(0), SInt16(-1), SInt16(-32768)}) {
      std::vector<UInt32> untouched = d;
      p.proc(untouched.data(), s.data(), count);
      ASSERT_EQ(untouched, d) << "RIP_fc_" << p.name << " count " << count;
    }
  }
}

TEST_F(MergeProcs, GoldenEdgeCases) {
  struct Case {
    const char* what;
    MergeProc proc;
    UInt16 opacity;
    UInt32 backdrop, layer, expected;
  };
  // The expected pixels are literals rather than calls to reference(), so an error shared by the
  // procedures and the reference would still show. The 0xFD results come from a weight of about
  // 65025: 32512 * 255 + 16383, divided by 32768, is 253.
  const Case cases[] = {
      {"opacity at full weight copies the layer colour", &RIP_fc_opacity_unmask_flat, 65535,
       0x40123456, 0x009ABCDE, 0x409ABCDE},
      {"full-opacity copy", &RIP_fc_max_unmask_flat, 65535, 0x40123456, 0xFF9ABCDE, 0x409ABCDE},
      {"opacity 0 in a direct call keeps the backdrop", &RIP_fc_opacity_unmask_flat, 0,
       0x40123456, 0x009ABCDE, 0x40123456},
      {"two-factor weight stops short: white over black", &RIP_fc_opacity_mask_inv, 65535,
       0x00000000, 0x00FFFFFF, 0x00FDFDFD},
      {"full-opacity two-factor: white over black", &RIP_fc_max_mask_inv, 65535, 0x00000000,
       0x00FFFFFF, 0x00FDFDFD},
      {"multiply by white darkens one level", &RIP_fc_mul_unmask_flat, 65535, 0x00FFFFFF,
       0x00FFFFFF, 0x00FEFEFE},
      {"difference subtracts s - 1", &RIP_fc_difference_unmask_flat, 65535, 0x00FFFFFF,
       0x00FFFFFF, 0x00010101},
      {"mask_flat skips uncovered layer pixels", &RIP_fc_opacity_mask_flat, 65535, 0x00102030,
       0xFFFFFFFF, 0x00102030},
      {"mask_flat: covered layer pixel takes the exact opacity", &RIP_fc_opacity_mask_flat,
       32768, 0x00000000, 0x00FFFFFF, 0x007F7F7F},
      {"zb keeps equal luma", &RIP_fc_zb_unmask_flat, 65535, 0x00FF0000, 0x00FF0000,
       0x00FF0000},
      {"zb takes the brighter layer", &RIP_fc_zb_unmask_flat, 65535, 0x00101010, 0x00202020,
       0x00202020},
      {"screen", &RIP_fc_screen_unmask_flat, 65535, 0x00808080, 0x00808080, 0x00C0C0C0},
      {"overlay, dark backdrop", &RIP_fc_overlay_unmask_flat, 65535, 0x00646464, 0x00C8C8C8,
       0x009C9C9C},
      {"overlay, light backdrop", &RIP_fc_overlay_unmask_flat, 65535, 0x00C8C8C8, 0x00646464,
       0x00BCBCBC},
      {"soft light, dark layer", &RIP_fc_soft_light_unmask_flat, 65535, 0x00C8C8C8, 0x00404040,
       0x00AFAFAF},
      {"soft light, light layer", &RIP_fc_soft_light_unmask_flat, 65535, 0x00646464,
       0x00C0C0C0, 0x00777777},
      {"hard light, light layer", &RIP_fc_hard_light_unmask_flat, 65535, 0x00646464,
       0x00C8C8C8, 0x00BCBCBC},
      {"darken", &RIP_fc_darken_unmask_flat, 65535, 0x00102030, 0x00301020, 0x00101020},
      {"lighten", &RIP_fc_lighten_unmask_flat, 65535, 0x00102030, 0x00301020, 0x00302030},
      {"rev ignores the layer colour", &RIP_fc_rev_unmask_flat, 65535, 0x00203040, 0x00123456,
       0x00DFCFBF},
      {"luminosity of a dark grey onto red", &RIP_fc_luminosity_unmask_flat, 65535, 0x00FF0000,
       0x00404040, 0x00400000},
      {"hue of blue onto red", &RIP_fc_hue_unmask_flat, 65535, 0x00FF0000, 0x000000FF,
       0x000000FF},
      {"colorize red onto grey", &RIP_fc_colorize_unmask_flat, 65535, 0x00808080, 0x00FF0000,
       0x00FF0101},
      {"psc: white layer turns red's hue to 255", &RIP_fc_psc_unmask_flat, 65535, 0x00FF0000,
       0x00FFFFFF, 0x000101FF},
      {"grey layer leaves saturation alone", &RIP_fc_saturation_unmask_flat, 65535, 0x00FF0000,
       0x00808080, 0x00FF0000},
      {"grey layer desaturates the backdrop in invmask_inv (red's brightness is 255)",
       &RIP_fc_saturation_invmask_inv, 65535, 0x00FF0000, 0xFF808080, 0x00FFFDFD},
      {"dye: black at full weight on white", &RIP_fc_dye_unmask_flat, 65535, 0x00FFFFFF,
       0x00000000, 0x00000000},
      {"dye: mask_flat skips uncovered layer pixels", &RIP_fc_dye_mask_flat, 65535, 0x00FFFFFF,
       0xFF000000, 0x00FFFFFF},
      {"gel cover at full weight is the layer", &RIP_fc_gelcover_unmask_flat, 65535, 0x00FFFFFF,
       0x00336699, 0x00336699},
      {"view mask as grey", &RIP_fc_max_viewmask_flat, 65535, 0x12345678, 0x80FFFFFF,
       0x12808080},
  };
  for (const Case& c : cases) {
    UInt32 backdrop = c.backdrop;
    IRIP::float_combine_opacity = c.opacity;
    c.proc(&backdrop, &c.layer, 1);
    EXPECT_EQ(backdrop, c.expected) << c.what << std::hex << " got " << backdrop;
  }
}

TEST_F(MergeProcs, OpacityZeroLeavesEveryModeUnchanged) {
  std::mt19937 rng(5);
  std::vector<UInt32> d(40), s(40);
  // The range includes modes without a procedure of their own, and the six flag bits cover each
  // combination, so opacity 0 has to win over the view mask and the alpha flag too.
  for (SInt16 mode = -3; mode <= 30; ++mode) {
    for (int flags = 0; flags < 64; ++flags) {
      random_rows(rng, d, s);
      RIP_float_combine_setup(0, flags & 1, mode, flags & 2, flags & 4, flags & 8, flags & 16,
                              flags & 32);
      IRIP* rip = RIP_instance();
      rip->SetCombineCoordinates(10, 10);
      std::vector<UInt32> merged = d;
      rip->GetFloatCombineProc()(merged.data(), s.data(), static_cast<SInt16>(d.size()));
      ASSERT_EQ(merged, d) << "mode " << mode << " flags " << flags;
      EXPECT_EQ(rip->GetFloatCombineProc(), &RIP_fc_zero_opacity);
    }
  }
}

TEST_F(MergeProcs, SetupInstallsTheProcedureOfModeAndFlags) {
  // Maps the mode numbers passed to the setup to family indices. Modes 4 and 11 share one family,
  // and the numbering has gaps that fall back to opacity.
  const auto family_of = [](SInt16 mode) {
    switch (mode) {
      case 1: return 1;
      case 2: return 2;
      case 3: return 3;
      case 4: case 11: return 4;
      case 5: return 5;
      case 6: return 6;
      case 9: return 7;
      case 12: return 8;
      case 13: return 9;
      case 14: return 10;
      case 15: return 11;
      case 17: return 12;
      case 18: return 13;
      case 19: return 14;
      case 21: return 15;
      case 22: return 16;
      case 23: return 17;
      case 24: return 18;
      case 25: return 19;
      default: return 0;  // 0, 8 and every mode without a procedure of its own
    }
  };
  IRIP* rip = RIP_instance();
  for (UInt16 opacity : {UInt16(1), UInt16(30000), UInt16(65535)}) {
    for (SInt16 mode = -2; mode <= 27; ++mode) {
      for (int flags = 0; flags < 32; ++flags) {
        const bool item_protect = flags & 1, item_inverted = flags & 2;
        const bool image_protect = flags & 4, image_inverted = flags & 8, alpha = flags & 16;
        // Install something else first: the setup must never leave it in place.
        rip->float_combine_setup(65535, true, 0, false, false, false, false, false);
        // The third argument is the mode and the second, the view mask, stays off here;
        // ViewMaskWinsUnlessAlphaIsSet covers it.
        rip->float_combine_setup(opacity, false, mode, item_protect, item_inverted, image_protect,
                                 image_inverted, alpha);
        // The inverted flag counts only when its protect flag is set. Protection that is not
        // inverted selects mask on the layer side but norm on the backdrop side, so the two axes
        // number their inverted forms differently.
        const int layer_axis = !item_protect ? 0 : item_inverted ? 1 : 2;
        const int backdrop_axis = !image_protect ? 0 : image_inverted ? 2 : 1;
        // With item_protect alone this is 2 * 3 + 0 = 6, mask_flat, the one variant that has an
        // alpha form.
        const int variant = layer_axis * 3 + backdrop_axis;
        const int family = family_of(mode);
        MergeProc expected = named(family, variant);
        // The alpha form is tested first, so it also replaces the max procedure at opacity 65535.
        // For other variants the alpha flag changes nothing in this table.
        if (alpha && variant == 6)
          expected = alpha_named(family);
        else if (family == 0 && opacity == 65535)
          expected = named(kMax, variant);
        EXPECT_EQ(rip->GetFloatCombineProc(), expected)
            << "opacity " << opacity << " mode " << mode << " flags " << flags;
        EXPECT_EQ(rip->GetFloatCombineOpacity(), opacity);
        // Only dissolve depends on the pixel position. Checking for null as well shows that the
        // setup of another mode clears what a dissolve setup left behind.
        EXPECT_EQ(IRIP::set_combine_coords != nullptr, mode == 9) << "mode " << mode;
      }
    }
  }
}

TEST_F(MergeProcs, ViewMaskWinsUnlessAlphaIsSet) {
  IRIP* rip = RIP_instance();
  rip->float_combine_setup(65535, true, 12, true, false, true, false, false);
  EXPECT_EQ(rip->GetFloatCombineProc(), &RIP_fc_max_viewmask_flat);
  rip->float_combine_setup(20000, true, 12, true, false, true, false, false);
  EXPECT_EQ(rip->GetFloatCombineProc(), &RIP_fc_viewmask_flat);
  // Alpha sets the view mask aside even though mask_norm has no alpha form, so the ordinary screen
  // procedure is installed.
  rip->float_combine_setup(20000, true, 12, true, false, true, false, true);
  EXPECT_EQ(rip->GetFloatCombineProc(), &RIP_fc_screen_mask_norm);
  rip->float_combine_setup(20000, true, 12, true, false, false, false, true);
  EXPECT_EQ(rip->GetFloatCombineProc(), &RIP_fc_screen_mask_flat_alpha);
  rip->float_combine_setup(65535, false, 8, true, false, false, false, true);
  EXPECT_EQ(rip->GetFloatCombineProc(), &RIP_fc_opacity_mask_flat_alpha);

  UInt32 backdrop = 0x33000000, layer = 0x80FFFFFF;
  // The grey is the layer's mask byte, 128, not its colour: 16384 * 128 + 16383, divided by 32768,
  // gives 64, or 0x40.
  rip->float_combine_setup(32768, true, 0, false, false, false, false, false);
  rip->GetFloatCombineProc()(&backdrop, &layer, 1);
  EXPECT_EQ(backdrop, 0x33404040u);  // half-way to the grey of mask byte 0x80
}

TEST_F(MergeProcs, UnknownModesMergeAsOpacityNotAsTheLayerBefore) {
  IRIP* rip = RIP_instance();
  for (SInt16 mode : {SInt16(7), SInt16(10), SInt16(16), SInt16(20), SInt16(-1), SInt16(26),
                      SInt16(32767)}) {
    rip->float_combine_setup(40000, false, 19, false, false, false, false, false);  // difference
    rip->float_combine_setup(40000, false, mode, false, false, true, false, false);
    EXPECT_EQ(rip->GetFloatCombineProc(), &RIP_fc_opacity_unmask_norm) << mode;
    // At full opacity the fallback goes on to the max family, just as mode 0 does.
    rip->float_combine_setup(65535, false, mode, true, true, false, false, false);
    EXPECT_EQ(rip->GetFloatCombineProc(), &RIP_fc_max_invmask_flat) << mode;
  }
}

TEST_F(MergeProcs, DissolveIsStableUnderRedraw) {
  IRIP* rip = RIP_instance();
  std::vector<UInt32> layer(200, 0x00FFFFFF);
  // Merges white over black, so a copied pixel reads 0x00FFFFFF and a kept one 0. With
  // set_position false, x and y are ignored and the count runs on from the last row.
  const auto merge_row = [&](SInt32 x, SInt32 y, bool set_position) {
    std::vector<UInt32> backdrop(layer.size(), 0x00000000);
    rip->float_combine_setup(32768, false, 9, false, false, false, false, false);
    // The position follows the setup, because the setup for mode 9 is what makes
    // IRIP::set_combine_coords non-null.
    if (set_position) rip->SetCombineCoordinates(x, y);
    rip->GetFloatCombineProc()(backdrop.data(), layer.data(), static_cast<SInt16>(layer.size()));
    return backdrop;
  };
  const std::vector<UInt32> first = merge_row(1000, 50, true);
  EXPECT_EQ(merge_row(1000, 50, true), first);
  // Each pixel's decision is that of its own position: a row started 37 columns later agrees
  // with the first row from there on.
  const std::vector<UInt32> shifted = merge_row(1037, 50, true);
  for (size_t i = 0; i + 37 < first.size(); ++i) ASSERT_EQ(shifted[i], first[i + 37]) << i;
  // Roughly half of the pixels are copied at half weight, none of them half-way.
  int copied = 0;
  for (UInt32 p : first) {
    ASSERT_TRUE(p == 0 || p == 0x00FFFFFF);
    copied += p != 0;
  }
  EXPECT_GT(copied, 60);
  EXPECT_LT(copied, 140);
  // Without new coordinates the next row continues the column count of the previous one.
  merge_row(500, 7, true);
  // The row before began at column 500 and used 200 pixels, so this one must start at 700 in row
  // 7. It has to run before the comparison row, which sets the position anew; it also shows that a
  // setup does not reset the count.
  const std::vector<UInt32> continued = merge_row(0, 0, false);
  EXPECT_EQ(continued, merge_row(700, 7, true));
}

TEST_F(MergeProcs, DissolveNeverCopiesAtTheTopValue) {
  // Find a position whose dissolve value is 65535: even at full weight it is not copied.
  SInt16 x = 0;
  bool found = false;
  // The index is wider than the column type so that the loop can end after 32767.
  for (SInt32 i = -32768; i < 32768 && !found; ++i) {
    if (hash(static_cast<SInt16>(i), 3) == 65535) {
      x = static_cast<SInt16>(i);
      found = true;
    }
  }
  ASSERT_TRUE(found);
  UInt32 backdrop = 0x00000000, layer = 0x00FFFFFF;
  IRIP::float_combine_opacity = 65535;
  // The search called hash() directly and did not touch the running position, so it is set here to
  // the column that was found.
  SetDissolvePosition(x, 3);
  RIP_fc_dissolve_unmask_flat(&backdrop, &layer, 1);
  EXPECT_EQ(backdrop, 0u);
}

// Fixed values pin the hash itself. The other dissolve tests compute their expectations with
// hash() and would not notice a change in it.
TEST(DissolveHash, GoldenValues) {
  EXPECT_EQ(hash(0, 0), 0);
  EXPECT_EQ(hash(1, 1), 30118);
  EXPECT_EQ(hash(100, -7), 44997);
  EXPECT_EQ(hash(-5, 3), 11926);
  EXPECT_EQ(hash(32767, -32768), 14009);
  SetDissolvePosition(65536 + 100, -65536 - 7);  // only the low 16 bits count
  EXPECT_EQ(GetDissolveValue(), 44997);
  // Reading a value moves on one column, so the second read is that of column 101 in the same row.
  EXPECT_EQ(GetDissolveValue(), hash(101, -7));
}

// The first output is the top byte. 0xFE must arrive as 254, not as a sign-extended -2.
TEST(MergeHelpers, GetARGBSplitsMaskFirst) {
  SInt16 a, r, g, b;
  RIP_getARGB(0xFE123456, a, r, g, b);
  EXPECT_EQ(a, 0xFE);
  EXPECT_EQ(r, 0x12);
  EXPECT_EQ(g, 0x34);
  EXPECT_EQ(b, 0x56);
}
