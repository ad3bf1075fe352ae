#include "engine/methods/pixel/subtractive_methods.h"
#include "engine/methods/tests/pixel_span_fixture.h"

namespace {

using namespace pixel_test;

class SubtractiveMethods : public PixelMethodTest {};

constexpr VectorProc kDye[] = {pen_subtractive, grain_pen_subtractive};

TEST_F(SubtractiveMethods, GreyUnderTheSameGreyAtFullStrengthBecomes65InEveryConfiguration) {
  // A[128] = round(-log10(128 / 255) * 1024 / 3) = 102. Full strength: pen_subtractive mode 1
  // (255 * 65535 * 257) >> 16 = 65534, modes 2 and 3 (255 * 255 * 258) >> 8 = 65533; grain_pen_subtractive
  // (grain 255: g2 = 255) mode 1 65533, modes 2 and 3 (255^3 * 257) >> 16 = 65025. Each gives
  // (102 * s) >> 16 = 101, and D[203] = round(255 * 10^(-609 / 1024)) = 65. Black stays 0 (A = 1024 + K
  // is past 925); the mask byte is kept.
  ASSERT_EQ(ref_absorption(128), 102);
  ASSERT_EQ(ref_density(203), 65);
  for (VectorProc method : kDye) {
    for (const Config& c : all_configs()) {
      BrushStateRec s = full_state(0x00808080);
      Span span = configure(c, s, 2, 0x00808080);
      span.dst[1] = c.own_mask() | 0x00000000;
      span.grain.assign(2, 255);
      span.point();
      method(&span.msg, &s);
      EXPECT_EQ(span.dst[0], c.own_mask() | 0x00414141u) << c.name();
      EXPECT_EQ(span.dst[1], c.own_mask()) << c.name();
    }
  }
}

TEST_F(SubtractiveMethods, PaintingWhiteAppliesTheTablesIdentityMappingOneStepOffFor26Values) {
  // White absorbs nothing (A[255] = 0), so each channel c becomes D[A[c]]. From the table formulas that is
  // c for 230 values and one step off for 26, among them 165 -> 164 and 179 -> 180.
  std::vector<UInt32> pixels(256);
  int off = 0;
  for (SInt32 c = 0; c < 256; ++c) {
    pixels[c] = static_cast<UInt32>(c) * 0x010101u;
    off += ref_density(ref_absorption(c)) != c;
  }
  ASSERT_EQ(off, 26);
  ASSERT_EQ(ref_density(ref_absorption(165)), 164);
  ASSERT_EQ(ref_density(ref_absorption(179)), 180);
  for (VectorProc method : kDye) {
    BrushStateRec s = full_state(0x00FFFFFF);
    Span span(pixels, std::vector<UInt8>(256, 200), 1);
    method(&span.msg, &s);
    for (SInt32 c = 0; c < 256; ++c) {
      const UInt32 d = static_cast<UInt32>(ref_density(ref_absorption(c)));
      ASSERT_EQ(span.dst[c], d * 0x010101u) << c;
    }
  }
}

TEST_F(SubtractiveMethods, ZeroStrengthUnderANonzeroDabStillRewritesThroughTheIdentityMapping) {
  // Mode 2 on the canvas over mask byte 0: s = 0, so 165 becomes 164 and 179 becomes 180; dab byte 0 keeps.
  BrushStateRec s = full_state(0x00000000);
  Span span({0x00A5B3A5, 0x00A5B3A5}, {255, 0}, 2);
  pen_subtractive(&span.msg, &s);
  EXPECT_EQ(span.dst, (std::vector<UInt32>{0x00A4B4A4, 0x00A5B3A5}));
}

TEST_F(SubtractiveMethods, StrengthsFollowCoverageOpacityAndGrainByMode) {
  // Red brush channel 0 (A = 1024) over white (A = 0): the channel becomes D[(1024 * s) >> 16] = D[s >> 6].
  // pen_subtractive mode 1 at d = 128, opacity 0.5 (opacity_clamped 0x8000): s = (128 * 32768 * 257) >> 16
  // = 16448, D[257] = round(255 * 10^(-771 / 1024)) = 45. Mode 2 at m = 128, d = 255, opacity_x258 258:
  // s = (255 * 128 * 258) >> 8 = 32895, D[513] = round(255 * 10^(-1539 / 1024)) = 8.
  // grain_pen_subtractive, grain amount 1.0 and grain byte 100 (g2 = 100), d = 255, mode 1:
  // s = (255 * 100 * 258) >> 8 = 25699, D[401] = round(255 * 10^(-1203 / 1024)) = 17; mode 3 at m = 0:
  // s = (255 * 100 * 255 * 257) >> 16 = 25500, D[398] = 17.
  struct Case {
    VectorProc method;
    UInt16 mode;
    UInt32 pixel;
    UInt8 dab;
    UInt16 opacity;
    SInt32 expected_red;
  } cases[] = {
      {pen_subtractive, 1, 0x00FFFFFF, 128, 0x8000, ref_density(257)},
      {pen_subtractive, 2, 0x80FFFFFF, 255, 0xFFFF, ref_density(513)},
      {grain_pen_subtractive, 1, 0x00FFFFFF, 255, 0xFFFF, ref_density(401)},
      {grain_pen_subtractive, 3, 0x00FFFFFF, 255, 0xFFFF, ref_density(398)},
  };
  EXPECT_EQ(ref_density(257), 45);
  EXPECT_EQ(ref_density(401), 17);
  for (const Case& c : cases) {
    BrushStateRec s = full_state(0x0000FFFF);
    full_grain(s);
    s.opacity_clamped = c.opacity;
    Span span({c.pixel}, {c.dab}, c.mode);
    span.grain = {100};
    span.point();
    c.method(&span.msg, &s);
    EXPECT_EQ(span.dst[0], (c.pixel & 0xFF000000) | static_cast<UInt32>(c.expected_red) << 16 | 0xFFFF)
        << "mode " << c.mode;
  }
}

TEST_F(SubtractiveMethods, RepeatedDabsNeverLightenAChannelByMoreThanOneStep) {
  BrushStateRec s = full_state(0x00C08040);
  s.opacity_clamped = 0x3000;
  std::vector<UInt32> pixels(256);
  for (UInt32 c = 0; c < 256; ++c) pixels[c] = c << 16 | (255 - c) << 8 | c;
  Span span(pixels, std::vector<UInt8>(256, 255), 1);
  for (int dab = 0; dab < 12; ++dab) {
    std::vector<UInt32> before = span.dst;
    pen_subtractive(&span.msg, &s);
    for (size_t i = 0; i < 256; ++i)
      for (int shift : {0, 8, 16})
        ASSERT_LE(static_cast<SInt32>((span.dst[i] >> shift) & 0xFF), static_cast<SInt32>((before[i] >> shift) & 0xFF) + 1);
  }
}

TEST_F(SubtractiveMethods, TransparentLayerPixelsAreMixedOverWhiteAtCoverageSOver256) {
  // A fully transparent layer pixel decodes to white; at full strength (s = 65534, coverage 255) it
  // becomes opaque and takes the dye: white under grey 128 is D[(102 * 65534) >> 16] = D[101] =
  // round(255 * 10^(-303 / 1024)) = 129.
  paint_into_layer();
  BrushStateRec s = full_state(0x00808080);
  s.into_layer = 1;
  Span span({0xFF000000}, {255}, 1);
  pen_subtractive(&span.msg, &s);
  EXPECT_EQ(ref_density(101), 129);
  EXPECT_EQ(span.dst[0], 0x00818181u);
  // Coverage s >> 8 of 0 (s below 256) leaves it entirely: d = 1, opacity_clamped 255 gives
  // s = (1 * 255 * 257) >> 16 = 0.
  s.opacity_clamped = 255;
  Span faint({0xFF000000}, {1}, 1);
  pen_subtractive(&faint.msg, &s);
  EXPECT_EQ(faint.dst[0], 0xFF000000u);
}

}  // namespace
