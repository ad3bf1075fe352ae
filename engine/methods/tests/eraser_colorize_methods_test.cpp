#include "engine/methods/pixel/eraser_colorize_methods.h"
#include "engine/methods/tests/pixel_span_fixture.h"

namespace {

using namespace pixel_test;

class EraserColorizeMethods : public PixelMethodTest {
 protected:
  // Builds BSR's table from the two colours and hands it to s.
  void build_table(BrushStateRec& s, UInt32 background, UInt32 current) {
    BSR.bkg_color = background;
    BSR.cur_color = current;
    build_mask_table();
    s.colorize_table = BSR.colorize_table;
  }
};

TEST_F(EraserColorizeMethods, EraserReachesThePaperColourInOneFullDabAndKeepsMaskBytes) {
  // w = (255 * 16447 + 64) >> 7 = 32766 in mode 1, (255 * 255 * 516 + 512) >> 10 = 32767 in modes 2 and 3:
  // both reach the paper exactly (L(0, 255, 32766) = (32766 * 255 + 16384) >> 15 = 255). A half-transparent
  // layer pixel keeps its mask byte even with into_layer set.
  for (const Config& c : all_configs()) {
    BrushStateRec s = full_state(0);
    s.paper_color = 0x00F0E8D0;
    Span span = configure(c, s, 2, 0x00000000);
    if (c.layer) span.dst[1] = 0x80203040;
    else span.dst[1] = span.dst[0];
    span.point();
    pen_eraser(&span.msg, &s);
    EXPECT_EQ(span.dst[0], c.own_mask() | 0x00F0E8D0) << c.name();
    EXPECT_EQ(span.dst[1], (c.layer ? 0x80000000u : c.own_mask()) | 0x00F0E8D0) << c.name();
  }
}

TEST_F(EraserColorizeMethods, TheColorizeTableRunsFromTheBackgroundToTheCurrentColour) {
  // Entry i = mix_colors(background, current, FixRatio(i, 255)): entry 0 the background, entry 255 the
  // current colour. Entry 128: FixRatio = (128 * 65536) / 255 = 32896, t15 = 16448; red 0x10 -> 0xF0:
  // 16 + ((16448 * 224 + 0x3FFF) >> 15) = 16 + 112 = 128. Equal colours fill every entry with that colour.
  BrushStateRec s;
  build_table(s, 0x00102030, 0x00F0E0D0);
  ASSERT_NE(s.colorize_table, nullptr);
  EXPECT_EQ(s.colorize_table[0], 0x00102030u);
  EXPECT_EQ(s.colorize_table[255], 0x00F0E0D0u);
  EXPECT_EQ(s.colorize_table[128] >> 16, 128u);
  const UInt32* first = s.colorize_table;
  build_table(s, 0x00405060, 0xFF405060);  // the mask byte of a colour never reaches the table
  EXPECT_EQ(s.colorize_table, first);       // built once, reused
  for (int i = 0; i < 256; ++i) ASSERT_EQ(s.colorize_table[i], 0x00405060u) << i;
}

TEST_F(EraserColorizeMethods, MaskColorizePicksTheEntryOfThePixelsOwnMaskByte) {
  // Mode 1, full dab (w = 32766): mask byte 0 goes to entry 0 (background), 255 to entry 255 (current),
  // the mask byte kept. Mode 2 weighs by the pixel's own mask byte also in a layer: mask 0 gives w = 0.
  BrushStateRec s = full_state(0);
  build_table(s, 0x00102030, 0x00F0E0D0);
  Span span({0x00777777, 0xFF777777}, {255, 255}, 1);
  mask_colorize(&span.msg, &s);
  EXPECT_EQ(span.dst, (std::vector<UInt32>{0x00102030, 0xFFF0E0D0}));
  paint_into_layer();
  s.into_layer = 1;
  Span layer({0x00777777, 0xFF777777}, {255, 255}, 2);
  layer.mask = {0xFF000000, 0x00000000};
  layer.point();
  mask_colorize(&layer.msg, &s);
  EXPECT_EQ(layer.dst, (std::vector<UInt32>{0x00777777, 0xFFF0E0D0}));
}

TEST_F(EraserColorizeMethods, GrainColorizePicksTheEntryOfTheGrainInEveryConfiguration) {
  for (const Config& c : all_configs()) {
    BrushStateRec s = full_state(0);
    build_table(s, 0x00102030, 0x00F0E0D0);
    Span span = configure(c, s, 2, 0x00777777);
    span.grain = {0, 255};
    span.point();
    grain_colorize(&span.msg, &s);
    EXPECT_EQ(span.dst, (std::vector<UInt32>{c.own_mask() | 0x00102030, c.own_mask() | 0x00F0E0D0})) << c.name();
  }
}

TEST_F(EraserColorizeMethods, ColorizeWithoutATableLeavesTheCanvas) {
  BrushStateRec s = full_state(0);
  s.colorize_table = nullptr;
  for (VectorProc method : {mask_colorize, grain_colorize}) {
    Span span(3, 0x40123456, 255, 1);
    method(&span.msg, &s);
    EXPECT_EQ(span.dst, std::vector<UInt32>(3, 0x40123456));
  }
}

TEST_F(EraserColorizeMethods, RemoveDensityLightensToWhiteAtFullStrength) {
  // Mode 1, d = 255, opacity 1.0: x = 255 * 257 * 65535 = 4294836225, k = 0xFFFF - 65534 = 1, so every
  // channel goes to D[(A * 1) >> 16] = D[0] = 255. Modes 2 and 3 at full weight: x = 255 * 255 * 65535,
  // k = 0xFFFF - 65024 = 511: red 0 goes to D[(1024 * 511) >> 16] = D[7] = round(255 * 10^(-21 / 1024)) =
  // 243, green 32 (A = 308) to D[(308 * 511) >> 16] = D[2] = 252, blue 128 (A = 102) to D[0] = 255.
  // No transparency path: mask bytes stay.
  EXPECT_EQ(ref_absorption(32), 308);
  EXPECT_EQ(ref_density(7), 243);
  EXPECT_EQ(ref_density(2), 252);
  for (const Config& c : all_configs()) {
    BrushStateRec s = full_state(0);
    Span span = configure(c, s, 1, 0x00002080);
    pen_remove_density(&span.msg, &s);
    EXPECT_EQ(span.dst[0], c.own_mask() | (c.mode == 1 ? 0x00FFFFFFu : 0x00F3FCFFu)) << c.name();
  }
}

TEST_F(EraserColorizeMethods, RemoveDensitySkipsZeroMaskWeightsAndIncreaseDensityDoesNot) {
  // Mode 2 on the canvas over mask byte 0 (mode 3 over 255): remove density leaves the pixel; increase
  // density still passes it through D[A[d]] (q = 0x8000: (A * 0x8000) >> 15 = A), so 165 -> 164, 179 -> 180.
  BrushStateRec s = full_state(0);
  for (UInt16 mode : {2, 3}) {
    const UInt32 pixel = (mode == 2 ? 0x00000000u : 0xFF000000u) | 0x00A5B3A5;
    Span remove(1, pixel, 255, mode);
    pen_remove_density(&remove.msg, &s);
    EXPECT_EQ(remove.dst[0], pixel);
    Span increase(1, pixel, 255, mode);
    pen_increase_density(&increase.msg, &s);
    EXPECT_EQ(increase.dst[0], (pixel & 0xFF000000) | 0x00A4B4A4);
  }
}

TEST_F(EraserColorizeMethods, IncreaseDensityAtFullStrengthNearlyDoublesTheAbsorption) {
  // Mode 1, d = 255, opacity 1.0: x >> 17 = 4294836225 >> 17 = 32767, q = 0xFFFF. Grey 128: (102 * 65535)
  // >> 15 = 203, D[203] = 65; black: (1024 * 65535) >> 15 = 2047, D = 0; white stays 255. Half strength
  // (opacity 0.5, opacity_clamped 0x8000): x >> 17 = (255 * 257 * 32768) >> 17 = 16383, q = 0xBFFF,
  // (102 * 49151) >> 15 = 152, D[152] = round(255 * 10^(-456 / 1024)) = 91.
  EXPECT_EQ(ref_density(152), 91);
  BrushStateRec s = full_state(0);
  Span span({0x0080FF00, 0x7F808080}, {255, 255}, 1);  // red 128, green 255, blue 0; grey 128
  pen_increase_density(&span.msg, &s);
  EXPECT_EQ(span.dst, (std::vector<UInt32>{0x0041FF00, 0x7F414141}));
  s.opacity_clamped = 0x8000;
  Span half({0x00808080}, {255}, 1);
  pen_increase_density(&half.msg, &s);
  EXPECT_EQ(half.dst[0], 0x005B5B5Bu);
}

}  // namespace
