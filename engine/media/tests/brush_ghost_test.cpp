#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/media/deformable/brush_ghost.h"
#include "engine/media/tests/recording_context.h"

using drawing_test::DrawCall;
using drawing_test::RecordingContext;

namespace {

void ExpectCall(const DrawCall& c, const std::string& op, std::vector<float> values, const char* why) {
  EXPECT_EQ(c.op, op) << why;
  ASSERT_EQ(c.values.size(), values.size()) << why << " (" << c.op << ")";
  for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(c.values[i], values[i], 1e-5f) << why << " value " << i;
}

TEST(BrushGhost, TheSquareIsCentredByIntegerHalving) {
  const struct {
    int size, center;
  } cases[] = {{101, 50}, {100, 50}, {1, 0}, {0, 0}};
  for (const auto& k : cases) {
    CMacGhostWindow g;
    g.Initialize(k.size);
    EXPECT_EQ(g.width(), k.size);
    EXPECT_EQ(g.height(), k.size);
    EXPECT_EQ(g.left(), 0);
    EXPECT_EQ(g.top(), 0);
    EXPECT_EQ(g.center_x(), k.center) << k.size;
    EXPECT_EQ(g.center_y(), k.center) << k.size;
  }
}

TEST(BrushGhost, EachSegmentKindStrokesItsPassesAroundTheCentre) {
  // After Initialize(100) the centre is (50, 50): the segment (0, 0)-(10, 0) becomes (50, 50)-(60, 50).
  // Colours: light (240, 220, 170), dark (120, 100, 90), steel (210, 210, 200), shade (160, 160, 150),
  // red (200, 0, 0), each / 255 with alpha 1.
  const std::vector<float> light = {240 / 255.0f, 220 / 255.0f, 170 / 255.0f, 1}, dark = {120 / 255.0f, 100 / 255.0f, 90 / 255.0f, 1},
                           steel = {210 / 255.0f, 210 / 255.0f, 200 / 255.0f, 1}, shade = {160 / 255.0f, 160 / 255.0f, 150 / 255.0f, 1},
                           red = {200 / 255.0f, 0, 0, 1};
  using Draw = void (CMacGhostWindow::*)(platform::DrawPoint, platform::DrawPoint);
  const struct {
    Draw draw;
    const char* name;
    std::vector<float> first;
    float first_width;
    std::vector<float> second;  // empty: one pass only
    float second_width;
  } cases[] = {
      {&CMacGhostWindow::DrawHandle, "handle", light, 5.0f, dark, 3.0f},
      {&CMacGhostWindow::DrawBristle, "bristle", light, 2.0f, dark, 1.0f},
      {&CMacGhostWindow::DrawBlade, "blade", steel, 2.0f, shade, 1.0f},
      {&CMacGhostWindow::DrawRedLine, "red line", red, 1.0f, {}, 0.0f},
  };
  for (const auto& k : cases) {
    RecordingContext rec;
    CMacGhostWindow g;
    g.SetContext(&rec);
    g.Initialize(100);
    (g.*k.draw)({0.0f, 0.0f}, {10.0f, 0.0f});
    const std::vector<float> segment = {50, 50, 60, 50};
    ASSERT_EQ(rec.calls.size(), k.second.empty() ? 3u : 6u) << k.name;
    ExpectCall(rec.calls[0], "stroke-color", k.first, k.name);
    ExpectCall(rec.calls[1], "line-width", {k.first_width}, k.name);
    ExpectCall(rec.calls[2], "segments", segment, k.name);
    if (k.second.empty()) continue;
    ExpectCall(rec.calls[3], "stroke-color", k.second, k.name);
    ExpectCall(rec.calls[4], "line-width", {k.second_width}, k.name);
    ExpectCall(rec.calls[5], "segments", segment, k.name);
  }
}

TEST(BrushGhost, TheFeruleFillsTwoEllipsesAndLeavesTheTransformAsItWas) {
  RecordingContext rec;
  CMacGhostWindow g;
  g.SetContext(&rec);
  g.Initialize(100);
  // Angle 0: no turn, the translation is the centre itself: a shade ellipse in (50 - 8, 50 - 3, 16, 6),
  // then a steel one moved by (2, -1).
  g.DrawFerule(123.0f, 456.0f, 2.0f, -1.0f, 16.0f, 6.0f, 0.0f);
  const std::vector<float> shade = {160 / 255.0f, 160 / 255.0f, 150 / 255.0f, 1}, steel = {210 / 255.0f, 210 / 255.0f, 200 / 255.0f, 1};
  ASSERT_EQ(rec.calls.size(), 12u);
  const char* why = "ferrule at angle 0";
  ExpectCall(rec.calls[0], "rotate", {0}, why);
  ExpectCall(rec.calls[1], "translate", {50, 50}, why);
  ExpectCall(rec.calls[2], "fill-color", shade, why);
  ExpectCall(rec.calls[3], "ellipse", {-8, -3, 16, 6}, why);
  ExpectCall(rec.calls[4], "translate", {-50, -50}, why);
  ExpectCall(rec.calls[5], "rotate", {0}, why);
  ExpectCall(rec.calls[6], "rotate", {0}, why);
  ExpectCall(rec.calls[7], "translate", {52, 49}, why);
  ExpectCall(rec.calls[8], "fill-color", steel, why);
  ExpectCall(rec.calls[9], "ellipse", {-8, -3, 16, 6}, why);
  ExpectCall(rec.calls[10], "translate", {-52, -49}, why);
  ExpectCall(rec.calls[11], "rotate", {0}, why);
}

TEST(BrushGhost, AQuarterTurnMovesTheUserSpaceSoTheEllipseStaysOnTheCentre) {
  // angle pi/2: R(c) = (cos a cx + sin a cy, -sin a cx + cos a cy) = (cy, -cx). With the square of 40 the
  // centre is (20, 20): the translation is (20, -20); turned back by the rotation it lands on (20, 20).
  RecordingContext rec;
  CMacGhostWindow g;
  g.SetContext(&rec);
  g.Initialize(40);
  const float a = static_cast<float>(std::numbers::pi / 2);
  g.DrawFerule(0, 0, 0, 0, 10, 4, a);
  const auto tr = rec.Only("translate");
  ASSERT_EQ(tr.size(), 4u);
  EXPECT_NEAR(tr[0].values[0], 20.0f, 1e-4f);
  EXPECT_NEAR(tr[0].values[1], -20.0f, 1e-4f);
  // The user origin after rotate(a) then translate(t) is t turned by a: (tx cos a - ty sin a, tx sin a + ty cos a).
  const float ox = tr[0].values[0] * std::cos(a) - tr[0].values[1] * std::sin(a);
  const float oy = tr[0].values[0] * std::sin(a) + tr[0].values[1] * std::cos(a);
  EXPECT_NEAR(ox, 20.0f, 1e-4f);
  EXPECT_NEAR(oy, 20.0f, 1e-4f);
  const auto rot = rec.Only("rotate");
  ASSERT_EQ(rot.size(), 4u);
  EXPECT_FLOAT_EQ(rot[0].values[0], a);
  EXPECT_FLOAT_EQ(rot[1].values[0], -a);
}

TEST(BrushGhost, WithoutAContextNothingIsDrawnAndNothingFails) {
  CMacGhostWindow g;
  g.Initialize(64);
  g.Clear();
  g.DrawHandle({0, 0}, {1, 1});
  g.DrawFerule(0, 0, 1, 1, 5, 5, 1.0f);
  g.Update(10, 10);
  g.Terminate();
  EXPECT_EQ(g.GetContext(), nullptr);
}

}  // namespace
