#include "engine/picture/raster/colour_mixing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ColourMixing, MixColorsGoldenValues) {
  EXPECT_EQ(mix_colors(0x000000, 0x0000FF, 32768), 0x00007Fu);
  EXPECT_EQ(mix_colors(0x11223344, 0x99AABBCC, 65534), 0x00AABBCCu);
  EXPECT_EQ(mix_colors(0x11223344, 0x99AABBCC, 65535), 0x00AABBCCu);
  EXPECT_EQ(mix_colors(0x11223344, 0x99AABBCC, 0), 0x00223344u);
  // Each channel moves monotonically from the first colour to the second as the weight grows.
  UInt32 previous = mix_colors(0xFF10F080, 0x00F01080, 0);
  for (UInt32 w = 1; w <= 65535; ++w) {
    const UInt32 m = mix_colors(0xFF10F080, 0x00F01080, static_cast<UInt16>(w));
    ASSERT_EQ(m >> 24, 0u);
    ASSERT_GE((m >> 16) & 0xFF, (previous >> 16) & 0xFF) << w;
    ASSERT_LE((m >> 8) & 0xFF, (previous >> 8) & 0xFF) << w;
    ASSERT_EQ(m & 0xFF, 0x80u) << w;
    previous = m;
  }
}

TEST(ColourMixing, MaskedMixMixesTheMaskByteToo) {
  EXPECT_EQ(mix_colors_mask(0x00000000, 0xFF0000FF, 32768), 0x7F00007Fu);
  EXPECT_EQ(mix_colors_mask(0x10203040, 0xF0E0D0C0, 65535), 0xF0E0D0C0u);
  EXPECT_EQ(mix_colors_mask(0x10203040, 0xF0E0D0C0, 0), 0x10203040u);
}

TEST(ColourMixing, FloatMixWeights) {
  EXPECT_EQ(mix_colors_float(0x000000, 0x0000FF, 0.5f), 0x00007Fu);
  // Just below 1 the 15-bit weight is capped at 32767, which already reaches the second colour.
  EXPECT_EQ(mix_colors_float(0x123456, 0xABCDEF, 0.9999999f), 0x00ABCDEFu);
  EXPECT_EQ(mix_colors_float(0x123456, 0xABCDEF, 1.0f), 0x00ABCDEFu);
  EXPECT_EQ(mix_colors_float(0x123456, 0xABCDEF, 7.0f), 0x00ABCDEFu);
  EXPECT_EQ(mix_colors_float(0xFF123456, 0xABCDEF, 0.0f), 0x00123456u);
  // Weights below 0 (and NaN) give the first colour.
  EXPECT_EQ(mix_colors_float(0x123456, 0xABCDEF, -0.5f), 0x00123456u);
  EXPECT_EQ(mix_colors_float(0x123456, 0xABCDEF, std::numeric_limits<float>::quiet_NaN()),
            0x00123456u);
}

TEST(ColourMixing, PixelMixRoundsHalfUpAndKeepsTheFirstMask) {
  const auto px = [](UInt32 w) {
    CPixel p;
    p.Put(w);
    return p;
  };
  EXPECT_EQ(mix(px(0x80112233), px(0x01AABBCC), 0x10000).Get(), 0x01AABBCCu);
  EXPECT_EQ(mix(px(0x80112233), px(0x01AABBCC), 0x7FFFFFFF).Get(), 0x01AABBCCu);
  EXPECT_EQ(mix(px(0x80112233), px(0x01AABBCC), 0).Get(), 0x80112233u);
  EXPECT_EQ(mix(px(0x80112233), px(0x01AABBCC), -5).Get(), 0x80112233u);
  // 0 to 255 at one half: 255 × 16384 + 16384 = 128.5 × 32768 → 128 (form A would give 127).
  EXPECT_EQ(mix(px(0x40000000), px(0x00FFFFFF), 0x8000).Get(), 0x40808080u);
  EXPECT_EQ(mix_float(px(0x40000000), px(0x00FFFFFF), 0.5f).Get(), 0x40808080u);
  EXPECT_EQ(mix_float(px(0x40000000), px(0x00FFFFFF), 1.0f).Get(), 0x00FFFFFFu);
  EXPECT_EQ(mix_float(px(0x40000000), px(0x00FFFFFF), 0.0f).Get(), 0x40000000u);
  EXPECT_EQ(mix_float(px(0x40000000), px(0x00FFFFFF), std::nanf("")).Get(), 0x40000000u);
}

TEST(ColourMixing, HueConversionsGoldenValues) {
  struct Case {
    UInt32 pixel, word;
  };
  const Case cases[] = {
      {0x00FF0000, 0x55FF8000}, {0x0000FF00, 0xAAFF8000}, {0x000000FF, 0x00FF8000},
      {0x00FFFF00, 0x80FF8000}, {0x0000FFFF, 0xD5FF8000}, {0x00FF00FF, 0x2AFF8000},
      {0x00808080, 0x00008000}, {0x12FF0000, 0x55FF8012},
  };
  for (const Case& c : cases) EXPECT_EQ(rgb2hsv(c.pixel), c.word) << std::hex << c.pixel;
  // Not an exact round trip for saturated colours; greys come back exactly.
  EXPECT_EQ(hsv2rgb(0x55FF8000), 0x00FF0101u);
  EXPECT_EQ(hsv2rgb(0x55FF8012), 0x12FF0101u);
  EXPECT_EQ(hsv2rgb(0x00008000), 0x00808080u);
  // A slightly red blue sits just above hue 0, a slightly green blue just below 256.
  EXPECT_LT(rgb2hsv(0x001000FF) >> 24, 0x10u);
  EXPECT_GT(rgb2hsv(0x000010FF) >> 24, 0xF0u);
}

TEST(ColourMixing, TransMixGoldenValues) {
  struct Case {
    UInt32 colour, pixel;
    SInt32 amount;
    UInt32 expected;
  };
  const Case cases[] = {
      {0x0000FF, 0xFF123456, 0x10000, 0x000000FF},  // transparent pixel takes the colour
      {0xFF0000, 0x80FFFFFF, 0x8000, 0x40FF5555},
      {0x123456, 0x80123456, 0x8000, 0x40123456},   // same colour: only the mask changes
      {0x000000, 0x00FFFFFF, 0x10000, 0x00000000},  // black fully into any pixel
      {0x000000, 0x7F808080, 0x10000, 0x00000000},
      {0x000000, 0xFF808080, 0x10000, 0x00000000},
      {0xAB00FF00, 0xFF000000, 0, 0xFF00FF00},       // top byte of the colour ignored
      {0x204060, 0x00102030, 0, 0x00102030},         // amount 0 on an opaque pixel
  };
  for (const Case& c : cases)
    EXPECT_EQ(TransMix(c.colour, c.pixel, c.amount), c.expected)
        << std::hex << c.colour << " into " << c.pixel << " by " << c.amount;
  // Amounts outside 0..0x10000 count as the nearest end.
  EXPECT_EQ(TransMix(0xFF0000, 0x80FFFFFF, 0x7FFFFFFF), TransMix(0xFF0000, 0x80FFFFFF, 0x10000));
  EXPECT_EQ(TransMix(0xFF0000, 0x80FFFFFF, -1000), TransMix(0xFF0000, 0x80FFFFFF, 0));
}

TEST(ColourMixing, TransMixNeverLowersCoverage) {
  for (UInt32 mask = 0; mask < 256; mask += 15)
    for (SInt32 k = 0; k <= 0x10000; k += 0x1000)
      for (UInt32 colour : {0x000000u, 0xFFFFFFu, 0xFF8000u, 0x0080FFu}) {
        const UInt32 pixel = mask << 24 | 0x3399CC;
        const UInt32 out = TransMix(colour, pixel, k);
        // Coverage never drops below the pixel's own: the mask byte never grows.
        EXPECT_LE(out >> 24, mask) << std::hex << colour << " " << pixel << " " << k;
      }
}
