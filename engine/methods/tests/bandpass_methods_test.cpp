#include "engine/methods/pixel/bandpass_methods.h"
#include "engine/methods/pixel/clone_methods.h"
#include "engine/methods/pixel/cover_methods.h"
#include "engine/methods/pixel/eraser_colorize_methods.h"
#include "engine/methods/pixel/subtractive_methods.h"
#include "engine/methods/tests/pixel_span_fixture.h"

namespace {

using namespace pixel_test;

class BandpassMethods : public CloneFlagsTest {};

TEST_F(BandpassMethods, ThresholdPaintsWhereTheScaledCoverageReachesTheGrain) {
  // Grain amount 1.0, full mask weight. Mode 1: v = (c * 65535) >> 13; modes 2 and 3: v = (255 * c * 257)
  // >> 13 = (c * 65535) >> 13 as well. c = 32: 2097120 >> 13 = 255 reaches every grain value; c = 31:
  // 2031585 >> 13 = 247 reaches 247 but not 248. The overwrite takes the brush colour; the subtractive one
  // takes grey 128 under grey 128 at opacity 1.0: K = (102 * 65535) >> 16 = 101, D[203] = 65.
  struct Case {
    UInt8 c, g;
    bool paints;
  } cases[] = {{32, 255, true}, {32, 0, true}, {31, 247, true}, {31, 248, false}, {31, 255, false}};
  for (const Config& cfg : all_configs()) {
    for (const Case& k : cases) {
      for (bool subtractive : {false, true}) {
        BrushStateRec s = full_state(subtractive ? 0x00808080 : 0x00FF8040);
        full_grain(s);
        Span span = configure(cfg, s, 1, 0x00808080, k.c);
        span.grain = {k.g};
        span.point();
        (subtractive ? grain_threshold_subtractive : grain_threshold_overwrite)(&span.msg, &s);
        const UInt32 painted = subtractive ? 0x00414141 : 0x00FF8040;
        EXPECT_EQ(span.dst[0], cfg.own_mask() | (k.paints ? painted : 0x00808080))
            << cfg.name() << " c " << int(k.c) << " g " << int(k.g) << (subtractive ? " subtractive" : "");
      }
    }
  }
}

TEST_F(BandpassMethods, ThresholdNeverPaintsUnderAZeroMaskWeight) {
  // Mode 2 on the canvas over mask byte 0 (and mode 3 over 255) at grain 0: v = 0 would reach the grain,
  // but a weight of 0 never paints.
  BrushStateRec s = full_state(0x00FFFFFF);
  full_grain(s);
  for (VectorProc method : {grain_threshold_overwrite, grain_threshold_subtractive}) {
    Span two(1, 0x00000000, 255, 2);
    method(&two.msg, &s);
    EXPECT_EQ(two.dst[0], 0x00000000u);
    Span three(1, 0xFF000000, 255, 3);
    method(&three.msg, &s);
    EXPECT_EQ(three.dst[0], 0xFF000000u);
  }
}

TEST_F(BandpassMethods, BandpassRampsOverEightTimesTheCoverageAboveAnEighthOfTheGrain) {
  // Grain amount 1.0, full mask weight: k = (c * 65535) >> 16 = c - 1 in every mode. At grain 255
  // (g >> 3 = 31) k must reach 32: c = 33 gives e = 1, v = 8; c = 32 gives e = 0, nothing. c = 255 at
  // grain 0 gives e = 254, v = 255. Opacity methods: w = (v * 257) >> 1, so v = 8 is w = 1028 (black toward
  // white (1028 * 255 + 16384) >> 15 = 8) and v = 255 is w = 32767 (exactly the target). Subtractive ones:
  // f = 257 * v, so v = 8 is f = 2056 (white under black: D[(1024 * 2056) >> 16] = D[32] =
  // round(255 * 10^(-96 / 1024)) = 205) and v = 255 is f = 65535 (D[1023] = 0). bandpass_subtractive reads
  // no grain: e = k, c = 1 gives nothing, c = 2 gives v = 8.
  EXPECT_EQ(ref_density(32), 205);
  struct Case {
    VectorProc method;
    UInt32 brush, start;
    UInt8 c, g;
    UInt32 expected;
  } cases[] = {
      {grain_bandpass_opacity, 0xFFFFFF, 0x000000, 33, 255, 0x080808},
      {grain_bandpass_opacity, 0xFFFFFF, 0x000000, 32, 255, 0x000000},
      {grain_bandpass_opacity, 0xFF8040, 0x123456, 255, 0, 0xFF8040},
      {grain_clone_bandpass_opacity, 0, 0x000000, 33, 255, 0x080808},
      {grain_clone_bandpass_opacity, 0, 0x000000, 32, 255, 0x000000},
      {grain_clone_bandpass_opacity, 0, 0x123456, 255, 0, 0xFFFFFF},
      {grain_bandpass_subtractive, 0x000000, 0xFFFFFF, 33, 255, 0xCDCDCD},
      {grain_bandpass_subtractive, 0x000000, 0xFFFFFF, 32, 255, 0xFFFFFF},
      {grain_bandpass_subtractive, 0x000000, 0xFFFFFF, 255, 0, 0x000000},
      {bandpass_subtractive, 0x000000, 0xFFFFFF, 2, 255, 0xCDCDCD},
      {bandpass_subtractive, 0x000000, 0xFFFFFF, 1, 0, 0xFFFFFF},
  };
  for (const Config& cfg : all_configs()) {
    for (const Case& k : cases) {
      BrushStateRec s = full_state(k.brush);
      full_grain(s);
      Span span = configure(cfg, s, 1, k.start, k.c);
      span.grain = {k.g};
      span.src = {0x00FFFFFF};
      span.point();
      k.method(&span.msg, &s);
      EXPECT_EQ(span.dst[0], cfg.own_mask() | k.expected) << cfg.name() << " c " << int(k.c) << " g " << int(k.g);
    }
  }
}

TEST_F(BandpassMethods, ThresholdOnATransparentLayerWritesAFullyVisiblePixel) {
  // Overwrite: the pixel becomes the brush colour with mask 0. Subtractive: opened at coverage 255 (a
  // half-transparent pixel 0x80FFFFFF decodes to 255 - ((0 * 127 * 257 + 0x8000) >> 16) = 255 per channel),
  // mixed (white under grey 128 at opacity 1.0: D[0 + 101] = 129) and stored with mask 0.
  paint_into_layer();
  BrushStateRec s = full_state(0x00808080);
  full_grain(s);
  s.into_layer = 1;
  Span over(1, 0x80FFFFFF, 255, 1);
  grain_threshold_overwrite(&over.msg, &s);
  EXPECT_EQ(over.dst[0], 0x00808080u);
  Span sub(1, 0x80FFFFFF, 255, 1);
  grain_threshold_subtractive(&sub.msg, &s);
  EXPECT_EQ(sub.dst[0], 0x00818181u);
}

TEST_F(BandpassMethods, ThresholdSubtractiveModeThreeWeighsByTheLayerPixelsOwnMask) {
  // In a layer with into_layer set, mode 3 reads neither the mask row nor the transparency path: a pixel
  // with mask 255 has weight 0 (the mask row's 0 would have given 255); a pixel with mask 0x40 has weight
  // 191, v = (191 * 255 * 257) >> 13 = 1527 >= grain 255, and its raw channels are mixed plainly, its mask
  // byte kept. Mode 2 reads the mask row: mask 255 there paints the pixel through the codec (mask 0).
  paint_into_layer();
  BrushStateRec s = full_state(0x00808080);
  full_grain(s);
  s.into_layer = 1;
  Span three({0xFF808080, 0x40808080}, {255, 255}, 3);
  three.grain = {255, 255};
  three.mask = {0x00000000, 0xFF000000};
  three.point();
  grain_threshold_subtractive(&three.msg, &s);
  EXPECT_EQ(three.dst, (std::vector<UInt32>{0xFF808080, 0x40414141}));
  Span two({0x40808080}, {255}, 2);
  two.grain = {255};
  two.mask = {0xFF000000};
  two.point();
  grain_threshold_subtractive(&two.msg, &s);
  EXPECT_EQ(two.dst[0] >> 24, 0u);
}

TEST_F(BandpassMethods, CloneBandpassObeysAndCopiesTheSourceSelection) {
  // Full band (c = 255, grain 0: w = 32767). Obey: a source masked 255 gives w = 0 (unchanged); masked 51
  // gives (204 * 32767) / 255 = 26213, black toward white (26213 * 255 + 16384) >> 15 = 204. Copy: the
  // smaller mask byte; on a layer copy keeps the span off the transparency path (mask 0x20 written, not 0).
  BrushStateRec s = full_state(0);
  full_grain(s);
  struct Case {
    UInt8 flags;
    bool layer;
    UInt32 dst, src, expected;
  } cases[] = {
      {kCloneObeySourceSelection, false, 0x00000000, 0xFFFFFFFF, 0x00000000},
      {kCloneObeySourceSelection, false, 0x00000000, 0x33FFFFFF, 0x00CCCCCC},
      {kCloneCopySourceSelection, false, 0x80000000, 0x20FFFFFF, 0x20FFFFFF},
      {kCloneCopySourceSelection, false, 0x10000000, 0x20FFFFFF, 0x10FFFFFF},
      {kCloneCopySourceSelection, true, 0x80000000, 0x20FFFFFF, 0x20FFFFFF},
      {0, true, 0x80000000, 0x20FFFFFF, 0x00FFFFFF},
  };
  for (const Case& c : cases) {
    bdef.clone_flags = c.flags;
    if (c.layer) paint_into_layer();
    else paint_into_canvas();
    s.into_layer = c.layer ? 1 : 0;
    Span span(1, c.dst, 255, 1);
    span.src = {c.src};
    span.point();
    grain_clone_bandpass_opacity(&span.msg, &s);
    EXPECT_EQ(span.dst[0], c.expected) << int(c.flags) << " " << c.layer;
  }
}

TEST_F(BandpassMethods, TransparencyCoverageBelowOneLeavesTheLayerPixel) {
  // Bandpass at v = 8 and opacity 0.1 (opacity_x257 26): w = (8 * 26) >> 1 = 104, coverage 104 >> 7 = 0.
  paint_into_layer();
  BrushStateRec s = full_state(0x00000000);
  full_grain(s);
  s.opacity_x257 = 26;
  s.into_layer = 1;
  Span span(1, 0x80FFFFFF, 33, 1);
  span.grain = {255};
  span.point();
  grain_bandpass_opacity(&span.msg, &s);
  EXPECT_EQ(span.dst[0], 0x80FFFFFFu);
}

// Every new method: a dab byte of 0 leaves the pixel even at grain 0, and a mode word without a mask mode
// 1 to 3 leaves the whole span.
TEST_F(BandpassMethods, EveryNewMethodKeepsUncoveredPixelsAndIgnoresUnknownMaskModes) {
  BrushStateRec s = full_state(0x00FF0000);
  full_grain(s);
  s.paper_color = 0x00FFFFFF;
  build_mask_table();
  s.colorize_table = BSR.colorize_table;
  const VectorProc methods[] = {clone_flat_overwrite, clone_pen_opacity, grain_clone_opacity, pen_subtractive,
                                grain_pen_subtractive, grain_threshold_overwrite, grain_threshold_subtractive,
                                grain_bandpass_opacity, grain_clone_bandpass_opacity, grain_bandpass_subtractive,
                                bandpass_subtractive, pen_eraser, mask_colorize, grain_colorize,
                                pen_remove_density, pen_increase_density};
  for (VectorProc method : methods) {
    for (UInt16 mode : {1, 2, 3}) {
      Span span({0x80A5B3A5}, {0}, mode);
      method(&span.msg, &s);
      EXPECT_EQ(span.dst[0], 0x80A5B3A5u);
    }
    for (UInt16 mode : {0, 4, 9, 15, 0x8000, 0xC00F}) {
      Span span(2, 0x80A5B3A5, 255, mode);
      method(&span.msg, &s);
      EXPECT_EQ(span.dst, (std::vector<UInt32>(2, 0x80A5B3A5))) << "mode " << mode;
    }
  }
}

}  // namespace
