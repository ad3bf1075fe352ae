// The application's 0-to-1 JPEG quality on the encoder's 1-to-100 scale.
#include "platform/services/image_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/graphics/image_codec.h"

namespace {

TEST(ImageData, UnitQualityMapsOntoTheEncodersScale) {
  EXPECT_EQ(platform::JpegQualityFromUnit(1.0), 100);
  EXPECT_EQ(platform::JpegQualityFromUnit(0.5), 50);
  // 0.754 comes to 75.4 on the encoder's scale and ends as the whole number 75.
  EXPECT_EQ(platform::JpegQualityFromUnit(0.754), 75);
  EXPECT_EQ(platform::JpegQualityFromUnit(0.0), 1);
  // 0.001 comes to 0.1, below the scale's lowest step, so it is raised to 1 rather than becoming
  // 0.
  EXPECT_EQ(platform::JpegQualityFromUnit(0.001), 1);
  EXPECT_EQ(platform::JpegQualityFromUnit(7.0), 100);
  EXPECT_EQ(platform::JpegQualityFromUnit(-1.0), 1);
  // NaN fails every ordered comparison, so a plain range check can let it through; it must still
  // end as 1.
  EXPECT_EQ(platform::JpegQualityFromUnit(std::numeric_limits<double>::quiet_NaN()), 1);
}

TEST(ImageData, QualityOneIsTheEncodersBest) {
  platform::PixelBuffer pixels(64, 48);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) pixels.Row(y)[x] = platform::MakePixel(x * 4, y * 5, (x ^ y) * 3);
  const platform::Image image(std::move(pixels));
  const std::vector<uint8_t> best = platform::EncodeJpegAtUnitQuality(image, 1.0);
  EXPECT_EQ(best, platform::EncodeJpeg(image, 100));
  EXPECT_LT(platform::EncodeJpegAtUnitQuality(image, 0.1).size(), best.size());
  const platform::Image back = platform::DecodeImage(best);
  EXPECT_EQ(back.width(), 64);
  EXPECT_EQ(back.height(), 48);
  // Green was painted as y * 5, so row 20 holds 100; the margin of 6 allows for JPEG's loss.
  EXPECT_NEAR(platform::PixelGreen(back.Pixel(10, 20)), 100, 6);
}

}  // namespace
