#include <gtest/gtest.h>

#include <numbers>

#include "platform/graphics/cairo_drawing_context.h"

namespace platform {
namespace {

constexpr float kRed[4] = {1, 0, 0, 1};
constexpr float kBlue[4] = {0, 0, 1, 1};

// Rows of the buffer run top to bottom while the context's y runs upwards: in a buffer of height H, the
// unit square [x, x + 1] x [y, y + 1] of the context is the pixel (x, H - 1 - y).
uint32_t At(const PixelBuffer& b, int x, int y_up) { return b.Row(b.height() - 1 - y_up)[x]; }

TEST(CairoDrawingContext, StrokesSegmentsInTheUpwardFrameWithTheStrokeColour) {
  PixelBuffer buffer(10, 10);
  {
    CairoDrawingContext cg(buffer);
    cg.SetFillColor(kBlue);  // kept apart from the stroke colour
    cg.SetStrokeColor(kRed);
    cg.SetLineWidth(2.0f);
    // Two separate segments: y = 2 from x 1 to 9, and x = 8 from y 5 to 9; the odd last point is ignored.
    const DrawPoint points[] = {{1, 2}, {9, 2}, {8, 5}, {8, 9}, {0, 0}};
    cg.StrokeLineSegments(points, 5);
  }
  // The 2-wide line along y = 2 covers y 1..3: the unit rows y_up 1 and 2, whole.
  EXPECT_EQ(At(buffer, 5, 1), MakePixel(255, 0, 0));
  EXPECT_EQ(At(buffer, 5, 2), MakePixel(255, 0, 0));
  EXPECT_EQ(At(buffer, 5, 0), 0u);
  EXPECT_EQ(At(buffer, 5, 3), 0u);
  // The second segment covers x 7..9, y 5..9; nothing joins the two (no stroke from (9, 2) to (8, 5)).
  EXPECT_EQ(At(buffer, 7, 6), MakePixel(255, 0, 0));
  EXPECT_EQ(At(buffer, 8, 4), 0u);
  EXPECT_EQ(At(buffer, 0, 0), 0u);  // the ignored odd point draws nothing
}

TEST(CairoDrawingContext, FillsTheInscribedEllipseWithTheFillColour) {
  PixelBuffer buffer(12, 12);
  {
    CairoDrawingContext cg(buffer);
    cg.SetStrokeColor(kRed);
    cg.SetFillColor(kBlue);
    cg.FillEllipseInRect({2, 2, 8, 8});  // a circle of radius 4 about (6, 6)
    cg.FillEllipseInRect({0, 0, 0, 5});  // no width: covers nothing
  }
  EXPECT_EQ(At(buffer, 5, 5), MakePixel(0, 0, 255));
  EXPECT_EQ(At(buffer, 3, 6), MakePixel(0, 0, 255));  // the unit square x 3..4, y 6..7 is inside
  EXPECT_NE(At(buffer, 2, 6), 0u);                    // x 2..3 straddles the edge: partly covered
  EXPECT_NE(At(buffer, 2, 6), MakePixel(0, 0, 255));
  EXPECT_EQ(At(buffer, 2, 2), 0u);                    // the rectangle's corner is outside the circle
  EXPECT_EQ(At(buffer, 0, 0), 0u);
}

TEST(CairoDrawingContext, RotationAndTranslationApplyToTheUserSpace) {
  PixelBuffer buffer(10, 10);
  {
    CairoDrawingContext cg(buffer);
    cg.SetStrokeColor(kRed);
    cg.SetLineWidth(2.0f);
    // The origin moves to (5, 5), then the axes turn a quarter counter-clockwise: the user segment
    // (0, 0)-(4, 0) lies on x = 5 from y 5 up to y 9, 2 wide (x 4..6).
    cg.TranslateCTM(5, 5);
    cg.RotateCTM(static_cast<float>(std::numbers::pi / 2));
    const DrawPoint points[] = {{0, 0}, {4, 0}};
    cg.StrokeLineSegments(points, 2);
  }
  EXPECT_EQ(At(buffer, 4, 7), MakePixel(255, 0, 0));
  EXPECT_EQ(At(buffer, 5, 7), MakePixel(255, 0, 0));
  EXPECT_EQ(At(buffer, 5, 3), 0u);  // below the origin: nothing
  EXPECT_EQ(At(buffer, 8, 5), 0u);  // where the unturned segment would have gone
}

}  // namespace
}  // namespace platform
