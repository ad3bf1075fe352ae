#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/brush/tests/stroke_test_support.h"
#include "engine/picture/database/row_access.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "platform/tests/test_output.h"

using namespace stroke_test;

namespace {

constexpr int kSide = 480;

// The canvas's colour pixels as an image.
platform::Image CanvasImage(canvas* c) {
  platform::PixelBuffer buffer(kSide, kSide);
  for (int y = 0; y < kSide; ++y) {
    RIP_pb_get(c->image, static_cast<SInt16>(y), 0, kSide, buffer.Row(y));
    for (int x = 0; x < kSide; ++x) buffer.Row(y)[x] &= 0x00FFFFFF;
  }
  return platform::Image(std::move(buffer));
}

std::filesystem::path OutputPath(const std::string& name) { return fixture::TestOutputPath(name); }

int ChannelDifference(UInt32 a, UInt32 b) {
  int worst = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return worst;
}

class StrokeLineTest : public StrokeTest {
 protected:
  // A "Circular" brush of radius 8 with the opacity method, red, across the middle of the canvas.
  void PaintLine(float opacity) {
    BrushDefinition d = StrokeBrush(8.0f);
    d.opacity = opacity;
    Use(d, false);
    fore_rgb_color = 0x00FF0000;
    set_brush_state_cur_color(0x00FF0000);
    Stroke({At(40, 240), At(140, 240), At(290, 240), At(440, 240)});
  }
};

}  // namespace

TEST_F(StrokeLineTest, AHorizontalLineColoursItsPathAndNothingElse) {
  PaintLine(1.0f);
  const platform::Image image = CanvasImage(c);
  platform::WritePngFile(image, OutputPath("stroke_line.png"));

  // Along the path the overlapping dabs (2 pixels apart, 8 deep) make the centre red: red 255, green and
  // blue nearly gone. 9 pixels above and below it and 9 pixels beyond its ends (radius 8 and the pen's
  // edge) the canvas is untouched white.
  for (int x = 40; x <= 440; ++x) {
    const UInt32 p = image.Row(240)[x];
    EXPECT_EQ(p >> 16, 0xFFu) << x;
    EXPECT_LE((p >> 8) & 0xFF, 16u) << x;
    EXPECT_LE(p & 0xFF, 16u) << x;
  }
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool far = y < 240 - 9 || y > 240 + 9 || x < 40 - 9 || x > 440 + 9;
      if (far) {
        ASSERT_EQ(image.Row(y)[x], 0x00FFFFFFu) << x << "," << y;
      }
    }
  // Above and below the centre the red fades out (linear profile): green and blue rise toward the edge.
  for (int y : {236, 244}) EXPECT_LT(image.Row(y)[240] & 0xFF, image.Row(y < 240 ? y - 2 : y + 2)[240] & 0xFF) << y;

  const platform::Image reference = platform::DecodeImageFile(
      std::filesystem::path(TINVOLO_SOURCE_ROOT) / "engine/brush/tests/data/stroke_line.png");
  ASSERT_EQ(reference.width(), kSide);
  ASSERT_EQ(reference.height(), kSide);
  int worst = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) worst = std::max(worst, ChannelDifference(image.Row(y)[x], reference.Row(y)[x]));
  EXPECT_LE(worst, 2);
}

TEST_F(StrokeLineTest, AStrokeOfZeroOpacityLeavesTheCanvasAsItWas) {
  PaintLine(0.0f);
  const platform::Image image = CanvasImage(c);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) ASSERT_EQ(image.Row(y)[x], 0x00FFFFFFu) << x << "," << y;
}
