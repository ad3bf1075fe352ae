#include "engine/picture/raster/raster_colour.h"

#include "engine/foundation/colour/mixing_tables.h"
#include "engine/picture/compositing/raster_interface.h"

#include <gtest/gtest.h>

#include <vector>

TEST(RasterColour, MixColorsRoundsWithFifteenBitWeight) {
  struct Case {
    UInt32 a, b;
    UInt16 opacity;
    UInt32 expected;
  };
  const Case cases[] = {
      {0x00000000, 0x00FFFFFF, 32768, 0x007F7F7F},
      {0x00000000, 0x00FFFFFF, 32770, 0x00808080},
      {0x12345678, 0xAB9A8B7C, 65535, 0x009A8B7C},  // all the way, mask byte 0
      {0x12345678, 0xAB9A8B7C, 0, 0x00345678},
      {0x12345678, 0xAB9A8B7C, 1, 0x00345678},
      {0x00FF00FF, 0x0000FF00, 65535, 0x0000FF00},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RIP_mix_colors(c.a, c.b, c.opacity), c.expected) << std::hex << c.a << " " << c.b;
}

// Every pair of channel values at the weights' ends and middle, in each channel at once (the channels
// differ), against the rule written out: x + ((w x (y - x) + 0x3FFF) >> 15), w = opacity >> 1.
TEST(RasterColour, MixColorsFollowsTheRuleForEveryChannelPair) {
  const auto rule = [](int x, int y, int w) { return x + ((w * (y - x) + 0x3FFF) >> 15); };
  for (const UInt16 opacity : {0, 1, 2, 3, 0x7FFF, 0x8000, 0x8001, 0xC000, 0xFFFE, 0xFFFF}) {
    const int w = opacity >> 1;
    for (int x = 0; x < 256; ++x)
      for (int y = 0; y < 256; ++y) {
        const UInt32 a = 0xA5000000u | static_cast<UInt32>(x) << 16 | static_cast<UInt32>(255 - y) << 8 |
                         static_cast<UInt32>(y ^ 0x5A);
        const UInt32 b = 0x3C000000u | static_cast<UInt32>(y) << 16 | static_cast<UInt32>(x) << 8 |
                         static_cast<UInt32>(255 - x);
        const UInt32 expected = static_cast<UInt32>(rule(x, y, w)) << 16 |
                                static_cast<UInt32>(rule(255 - y, x, w)) << 8 |
                                static_cast<UInt32>(rule(y ^ 0x5A, 255 - x, w));
        ASSERT_EQ(RIP_mix_colors(a, b, opacity), expected) << x << " " << y << " " << opacity;
      }
  }
}

TEST(RasterColour, BrightnessConversionGoldenValues) {
  // red at hue 85, green at 171, blue at 0; brightness is the largest channel.
  EXPECT_EQ(RIP_rgb2hsb(0x00FF0000), 0x55FFFF00u);
  EXPECT_EQ(RIP_rgb2hsb(0x0000FF00), 0xABFFFF00u);
  EXPECT_EQ(RIP_rgb2hsb(0x000000FF), 0x00FFFF00u);
  EXPECT_EQ(RIP_rgb2hsb(0x00808080), 0x00008000u);
  EXPECT_EQ(RIP_hsb2rgb(0x00008000), 0x00808080u);
  // The mask byte travels in the low byte and comes back.
  EXPECT_EQ(RIP_rgb2hsb(0x7F00FF00) & 0xFF, 0x7Fu);
  EXPECT_EQ(RIP_hsb2rgb(RIP_rgb2hsb(0x7F00FF00)), 0x7F00FF00u);
  EXPECT_EQ(RIP_hsb2rgb(RIP_rgb2hsb(0x2AFF0000)), 0x2AFF0000u);
}

TEST(RasterColour, LightnessConversionGoldenValues) {
  EXPECT_EQ(RIP_rgb2hsv(0x00FF0000), 0x55FF8000u);
  EXPECT_EQ(RIP_hsv2rgb(0x55FF8000), 0x00FF0101u);
  EXPECT_EQ(RIP_rgb2hsv(0x00FFFFFF), 0x0000FF00u);  // white: lightness 255, saturation 0
  EXPECT_EQ(RIP_rgb2hsv(0x0000FF00) >> 24, 0xAAu);
  EXPECT_EQ(RIP_rgb2hsv(0x00FFFF00) >> 24, 0x80u);
  EXPECT_EQ(RIP_rgb2hsv(0x0000FFFF) >> 24, 0xD5u);
  EXPECT_EQ(RIP_rgb2hsv(0x00FF00FF) >> 24, 0x2Au);
  EXPECT_EQ(RIP_hsv2rgb(RIP_rgb2hsv(0x9C808080)), 0x9C808080u);
}

TEST(RasterColour, ConversionsStayInsideTheirBytesForEveryColour) {
  // Every grey returns exactly, and no conversion of any colour spills between channels.
  for (UInt32 v = 0; v < 256; ++v) {
    const UInt32 grey = 0x5A000000 | v * 0x010101;
    EXPECT_EQ(RIP_hsb2rgb(RIP_rgb2hsb(grey)), grey);
    EXPECT_EQ(RIP_hsv2rgb(RIP_rgb2hsv(grey)), grey);
  }
  for (UInt32 p = 0; p < 0x1000000; p += 0x010307) {
    const UInt32 pixel = 0xA5000000 | p;
    EXPECT_EQ(RIP_hsb2rgb(RIP_rgb2hsb(pixel)) >> 24, 0xA5u);
    EXPECT_EQ(RIP_hsv2rgb(RIP_rgb2hsv(pixel)) >> 24, 0xA5u);
  }
}

class DyeTables : public ::testing::Test {
 protected:
  void TearDown() override { RIP_SetAbsorbtionDensityTables(nullptr, nullptr, 0); }
};

TEST_F(DyeTables, ColormixAddsScaledDensities) {
  const SInt16* a = Renderer::getAbsorptionTable();
  const UInt8* d = Renderer::getDensityTable();
  RIP_SetAbsorbtionDensityTables(a, d);
  const UInt32 x = 0x00C08040, y = 0x00204080;
  const auto channel = [&](UInt32 cx, UInt32 cy, UInt32 w) {
    return static_cast<UInt32>(d[a[cx] + ((static_cast<SInt32>(w) * a[cy]) >> 16)]);
  };
  const UInt32 w = 40000;
  EXPECT_EQ(RIP_colormix1(0xFF000000 | x, y, w),
            channel(0xC0, 0x20, w) << 16 | channel(0x80, 0x40, w) << 8 | channel(0x40, 0x80, w));
  // Black dye on white paper at full strength: density[0 + 1023] = 0.
  EXPECT_EQ(RIP_colormix1(0x00FFFFFF, 0x00000000, 65535), 0x00000000u);
  // No dye: white stays white.
  EXPECT_EQ(RIP_colormix1(0x00FFFFFF, 0x00000000, 0), 0x00FFFFFFu);
}

TEST_F(DyeTables, WithoutInstalledTablesTheEnginesOwnPairIsUsed) {
  RIP_SetAbsorbtionDensityTables(nullptr, nullptr, 0);
  EXPECT_EQ(RIP_colormix1(0x00FFFFFF, 0x00000000, 65535), 0x00000000u);
  EXPECT_EQ(RIP_colormix1(0x00808080, 0x00FFFFFF, 65535), 0x00808080u);
}

TEST_F(DyeTables, DensityIndexIsClampedToTheInstalledLength) {
  // A short density table: black over black sums to 2047, past its end; the look-up takes the
  // last entry instead of reading beyond the table.
  std::vector<UInt8> density(1500, 0x11);
  density.back() = 0x22;
  RIP_SetAbsorbtionDensityTables(Renderer::getAbsorptionTable(), density.data(), density.size());
  EXPECT_EQ(RIP_colormix1(0x00000000, 0x00000000, 65535), 0x00222222u);
  // Negative absorptions cannot index before the table either.
  std::vector<SInt16> negative(256, -500);
  RIP_SetAbsorbtionDensityTables(negative.data(), density.data(), density.size());
  EXPECT_EQ(RIP_colormix1(0x00000000, 0x00000000, 65535), 0x00111111u);
}
