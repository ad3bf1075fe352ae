#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/brush/classes/brush_base.h"
#include "engine/brushes/bristle/bristle_brush.h"
#include "engine/brushes/tests/bristle_test_support.h"
#include "engine/media/deformable/brush_ghost.h"
#include "engine/media/deformable/deformable_update.h"
#include "platform/graphics/cairo_drawing_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"

using namespace stroke_test;

namespace {

class DeformableStrokeTest : public bristle_test::BristleCanvasTest {
 protected:
  static BrushDefinition CamelHair(bool deformable) {
    BrushDefinition d = StrokeBrush(20.0f);
    d.dab_type = kDabCamelHair;
    d.feature_size = 3.0f;
    d.opacity = 1.0f;
    d.resat = 1.0f;
    d.jitter = 0.0f;
    d.damping = 0.0f;
    d.boost = 0.5f;
    d.foreground_color = 0x00203070;
    d.oil_profile = 1;
    d.dm_fanness = 0.5f;
    d.dm_roundness = 1.0f;
    d.dm_profile = 0.5f;
    d.dm_length = 1.5f;
    d.dm_rigidity = 0.2f;
    d.dm_friction = 0.6f;
    d.dm_height_min = 0.2f;
    if (deformable) d.behavior_flags |= kBehaviorDeformableBrush;
    return d;
  }
  CBristleBrush* Brush(const BrushDefinition& d) { return Current<CBristleBrush>(d); }
  // A V: down from (90, 110) to a sharp turn at (256, 400), then up to (422, 110); full pressure, the pen
  // held at half tilt leaning up the canvas (bearing three quarters of a turn), so the brush trails on the
  // way down and is pushed against its lean after the turn.
  static std::vector<BrushSavePnt> Vee() {
    std::vector<BrushSavePnt> points;
    for (int i = 0; i <= 40; ++i) points.push_back(At(90 + 166 * i / 40.0, 110 + 290 * i / 40.0));
    for (int i = 1; i <= 40; ++i) points.push_back(At(256 + 166 * i / 40.0, 400 - 290 * i / 40.0));
    for (auto& p : points) {
      p.tilt = 0x8000;
      p.bearing = 0xC000;
    }
    return points;
  }
  platform::PixelBuffer Canvas() {
    platform::PixelBuffer buffer(c->width, c->height);
    for (int y = 0; y < c->height; ++y) {
      RIP_pb_get(c->image, static_cast<SInt16>(y), 0, c->width, buffer.Row(y));
      for (int x = 0; x < c->width; ++x) buffer.Row(y)[x] &= 0x00FFFFFF;
    }
    return buffer;
  }
  // From the first to the last painted pixel of row y within [x0, x1).
  int Span(int y, int x0, int x1) {
    int first = -1, last = -1;
    for (int x = x0; x < x1; ++x)
      if (Pixel(x, y) != 0x00FFFFFFu) {
        if (first < 0) first = x;
        last = x;
      }
    return first < 0 ? 0 : last - first + 1;
  }
  // Painted pixels of the canvas within the box.
  int Painted(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Pixel(x, y) != 0x00FFFFFFu;
    return n;
  }
};

TEST_F(DeformableStrokeTest, ADeformableCamelHairSplaysAtASharpTurn) {
  Resize(512);
  // The same V, with and without deformable media, side by side in one picture.
  platform::PixelBuffer sheet(1024, 512);
  int span[2] = {0, 0}, total[2] = {0, 0};
  for (int deformable = 0; deformable < 2; ++deformable) {
    Resize(512);
    CBristleBrush* b = Brush(CamelHair(deformable == 1));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->media() != nullptr, deformable == 1);
    Stroke(Vee());
    // Across the second leg 100 px above the turn (its path passes x = 256 + 166 x 100 / 290 = 313 there).
    span[deformable] = Span(300, 256, 440);
    total[deformable] = Painted(0, 0, 512, 512);
    const platform::PixelBuffer canvas = Canvas();
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x) sheet.Row(y)[512 * deformable + x] = canvas.Row(y)[x];
  }
  platform::WritePngFile(platform::Image(std::move(sheet)), Output("deformable_vee.png"));
  // Both paint; after the turn the deformable brush is pushed against its lean and its bristles fan out,
  // so its mark is wider there than the rigid brush's.
  EXPECT_GT(total[0], 1000);
  EXPECT_GT(total[1], 1000);
  EXPECT_GT(span[1], span[0] * 4 / 3);
}

TEST_F(DeformableStrokeTest, TheGhostOfABrushDrawsWithCairo) {
  // The media of a five-spine brush with the ghost on, leaned by the pen, drawn into a cairo surface.
  engine_bdef().radius = 20.0f;
  std::vector<TBristlePoint> bristles;
  for (int i = 0; i < 60; ++i) {
    TBristlePoint p{};
    const double a = i * 2.39996, r = 19.0 * std::sqrt((i + 0.5) / 60.0);
    p.dx = static_cast<float>(r * std::cos(a));
    p.dy = static_cast<float>(r * std::sin(a));
    bristles.push_back(p);
  }
  CDeformableMedia media(true);
  media.Initialize(static_cast<int>(bristles.size()), bristles.data(), 20.0, 0.3, 0.8, 0.5, 1.5, 0.2, 0.5, 5, 3,
                   kDabCamelHair, 1);
  ASSERT_NE(g_pGhostWindow, nullptr);
  const int side = g_pGhostWindow->width();
  ASSERT_EQ(side, static_cast<int>(2 * 30.0 + 20.0 * 1.4142135623730951));
  platform::PixelBuffer buffer(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) buffer.Row(y)[x] = 0x00FFFFFF;
  {
    platform::CairoDrawingContext cg(buffer);
    g_pGhostWindow->SetContext(&cg);
    const double screen[4] = {0, 0, 0, 1};
    double pos[4] = {0, 0, 12, 1};
    media.Update(screen, pos, 0.1, 0.5, 0.0, 1.0, 1.0, false, true);
    media.Update(screen, pos, 0.1, 0.5, 0.0, 1.0, 1.0, true, true);
    g_pGhostWindow->SetContext(nullptr);
  }
  int drawn = 0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) drawn += buffer.Row(y)[x] != 0x00FFFFFFu;
  platform::WritePngFile(platform::Image(std::move(buffer)), Output("deformable_ghost.png"));
  EXPECT_GT(drawn, side * side / 20);
}

}  // namespace
