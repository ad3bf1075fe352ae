/*
 * Checks the order in which the bitmap brush base drives its overridable steps during a stroke,
 * and when it reports damage to the host. A recording subclass replaces the painting steps with
 * log entries, so no pixels are needed and a whole stroke can be compared with one expected list.
 * The tests feed tracking states through PaintVector, each call taking the previous state and the
 * current one, and two of them finish with EndStroke. The brush definition is filled in before the
 * brush is constructed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/brushes/bitmap/bitmap_brush.h"
#include "engine/brushes/tests/bristle_test_support.h"

using namespace stroke_test;

namespace {

// A bitmap brush that writes down, in order, every call the base makes on it.
class RecordingBitmapBrush : public CBitmapBrush {
 public:
  using CBitmapBrush::CBitmapBrush;
  std::vector<std::string> calls;
  // Handed back as the dirty rectangle of every later point; it stays at its default unless a test
  // sets it.
  CRect next_damage{};

  void SetUpStroke(picture*, canvas*, mask_entry*) override {}
  CPixel GetColor() override { return CPixel{}; }
  void SetColor(CPixel) override {}
  void DoSetUp() override { calls.push_back("setup"); }
  void ComputeBristles(BrushTrackingState*, BrushTrackingState*, bool) override { calls.push_back("bristles"); }
  void PaintFirstPoint(BrushTrackingState*, BrushTrackingState*) override { calls.push_back("first"); }
  void PaintNextPoint(BrushTrackingState*, BrushTrackingState*, bool, CRect& dirty) override {
    calls.push_back("next");
    dirty = next_damage;
  }

 protected:
  void StepDeformableMedia(BrushTrackingState* state) override {
    // A null state is how the base steps the media without a pen position, so it gets its own
    // label.
    calls.push_back(state != nullptr ? "media" : "settle");
  }
};

constexpr CBrushType kType = 5;

class BitmapBrushTest : public bristle_test::BristleCanvasTest {
 protected:
  // Three points and the stroke's end through the base, the way the stroke driver calls them.
  void ThreePointStroke(RecordingBitmapBrush& b) {
    BrushSavePnt p0 = At(10, 10), p1 = At(20, 10), p2 = At(30, 10);
    BrushTrackingState s0{&p0, 0, 0, 0}, s1{&p1, 0, 0, 0}, s2{&p2, 0, 0, 0};
    // The first point has no previous state, hence the null and the true flag; later calls pass
    // false.
    b.PaintVector(nullptr, &s0, true, false, false);
    b.PaintVector(&s0, &s1, false, false, false);
    b.PaintVector(&s1, &s2, false, false, false);
    CRect damage(1, 2, 3, 4);
    b.EndStroke(damage);
    EXPECT_EQ(damage, CRect(1, 2, 3, 4));  // the base leaves the rectangle alone
  }
};

TEST_F(BitmapBrushTest, WithoutDeformableMediaAStrokeNeverStepsTheMedia) {
  bdef = StrokeBrush(5.0f);
  RecordingBitmapBrush b(kType, *glbTinvolo.fBrushGlobals);
  b.SetUp();
  ThreePointStroke(b);
  // The leading "setup" comes from the explicit SetUp call, not from PaintVector.
  const std::vector<std::string> expected{"setup",    "bristles", "first", "bristles",
                                          "next",     "bristles", "next"};
  EXPECT_EQ(b.calls, expected);
}

// 2 + 1 + 1 steps with the pen, then 2 without it at the end.
TEST_F(BitmapBrushTest, WithDeformableMediaThreePointsStepTheMediaTwoOneOneAndTheEndSettlesTwice) {
  bdef = StrokeBrush(5.0f);
  bdef.behavior_flags |= kBehaviorDeformableBrush;
  RecordingBitmapBrush b(kType, *glbTinvolo.fBrushGlobals);
  ThreePointStroke(b);
  const std::vector<std::string> expected{"bristles", "media", "media", "first",  "bristles", "media",
                                          "next",     "bristles", "media", "next", "settle",   "settle"};
  EXPECT_EQ(b.calls, expected);
}

TEST_F(BitmapBrushTest, OnlyLaterPointsReportDamageToTheHost) {
  bdef = StrokeBrush(5.0f);
  RecordingBitmapBrush b(kType, *glbTinvolo.fBrushGlobals);
  b.next_damage = CRect(5, 6, 7, 8);
  BrushSavePnt p0 = At(10, 10), p1 = At(20, 10);
  BrushTrackingState s0{&p0, 0, 0, 0}, s1{&p1, 0, 0, 0};
  // Starts at 1 so the test can see which call clears it.
  draw_extents_virgin = 1;
  b.PaintVector(nullptr, &s0, true, false, false);
  EXPECT_EQ(draw_extents_virgin, 1);
  b.PaintVector(&s0, &s1, false, false, false);
  // Fatal on failure, since the extents below mean nothing until damage has been recorded.
  ASSERT_EQ(draw_extents_virgin, 0);
  EXPECT_EQ(draw_extents.top, 5);
  EXPECT_EQ(draw_extents.left, 6);
  EXPECT_EQ(draw_extents.bottom, 7);
  EXPECT_EQ(draw_extents.right, 8);
}

}  // namespace
