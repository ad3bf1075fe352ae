#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/brush/stroke/stroke_driver.h"
#include "engine/media/deformable/deformable_bitmap_brush.h"
#include "engine/media/deformable/deformable_bristle_brush.h"
#include "engine/media/tests/deformable_fixture.h"

using deformable_test::DeformableTest;

namespace {

// A bristle driver whose brush only records what it is asked to paint.
class RecordingBristleBrush : public CDeformableBristleBrush {
 public:
  struct Call {
    bool first;
    BrushTrackingState* prev;
    BrushTrackingState* cur;
    bool flag;
    float max_contact;
  };
  std::vector<Call> calls;
  TSpeckleDef* set = nullptr;

  void PaintFirstPoint(BrushTrackingState* prev, BrushTrackingState* cur) override {
    calls.push_back({true, prev, cur, false, MaxContact()});
  }
  void PaintNextPoint(BrushTrackingState* prev, BrushTrackingState* cur, bool flag, CRect&) override {
    calls.push_back({false, prev, cur, flag, MaxContact()});
  }
  int Count(bool first) const {
    int n = 0;
    for (const auto& c : calls) n += c.first == first;
    return n;
  }

 private:
  float MaxContact() const {
    float m = 0;
    for (SInt32 i = 0; set != nullptr && i < set->count; ++i) m = std::max(m, set->bristles[i].contact);
    return m;
  }
};

class DeformableDriversTest : public DeformableTest {
 protected:
  void SetUp() override {
    DeformableTest::SetUp();
    bristles = Bristles({{0, 0}, {6, 0}, {-4, 3}, {0, -7}, {3, 5}});
    set.Init();
    set.bristles = bristles.data();
    set.count = static_cast<SInt32>(bristles.size());
    brush.set = &set;
  }
  // Builds the media for a brush of radius 10 with "dm-length" 2 (spine length 20), friction 0.2.
  void Build(SInt32 type = kDabCamelHair, double height_min = 0.0, double length = 2.0) {
    brush.InitializeDeformableMedia(set, type, 7, 0.0, 1.0, 0.0, length, 0.0, 0.2, height_min);
  }
  static BrushSavePnt Point(double x, double y, double pressure = 1.0) {
    return BrushSavePnt{static_cast<Fixed>(x * 65536), static_cast<Fixed>(y * 65536), 0,
                        static_cast<Fixed>(pressure * 65536), 0, 0, 0, 0};
  }
  // Plays a stroke through the driver's protocol, as the bristle brush does.
  void Play(const std::vector<BrushSavePnt>& input) {
    points = input;
    states.clear();
    for (auto& p : points) states.push_back(BrushTrackingState{&p, 0, 0, 0});
    brush.DeformableMediaFirstPoint(set, &states[0]);
    CRect dirty;
    for (size_t i = 1; i < states.size(); ++i) brush.DeformableMediaNextPoint(set, &states[i - 1], &states[i], true, dirty);
    brush.DeformableMediaEndStroke(set, dirty);
  }
  bool AllFinite() const {
    for (const auto& b : bristles)
      if (!std::isfinite(b.x1) || !std::isfinite(b.y1) || !std::isfinite(b.contact)) return false;
    return std::isfinite(brush.m_dSplay) && std::isfinite(brush.m_dOffsetX) && std::isfinite(brush.m_dOffsetY);
  }

  std::vector<TBristlePoint> bristles;
  TSpeckleDef set;
  RecordingBristleBrush brush;
  std::vector<BrushSavePnt> points;
  std::vector<BrushTrackingState> states;
};

TEST_F(DeformableDriversTest, TheDefinitionsValuesAreMappedAndTheMediaKeptWhileTheyHold) {
  // dm-fanness 0 -> 0.1, dm-roundness 1 -> 1.0, dm-height_min 0 -> base 0.35, lift 1.1 - 0.35 = 0.75.
  Build();
  const CDeformableMedia* m = brush.media();
  ASSERT_NE(m, nullptr);
  EXPECT_DOUBLE_EQ(m->m_dFanness, 0.1);
  EXPECT_DOUBLE_EQ(m->m_dRoundness, 1.0);
  EXPECT_DOUBLE_EQ(brush.m_dBaseHeight, 0.35);
  EXPECT_DOUBLE_EQ(brush.m_dLiftHeight, 0.75);
  EXPECT_EQ(brush.m_nSpines, 5);
  EXPECT_EQ(brush.m_nJoints, 3);
  EXPECT_EQ(brush.m_nTips, 5);
  EXPECT_FALSE(m->m_bGhost) << "drivers never draw the ghost";
  EXPECT_DOUBLE_EQ(m->m_dSpineLength, 20.0);
  // A mark on the media shows whether a set-up kept them (a new media starts with psi 0).
  auto keeps = [&](auto&& setup) {
    brush.m_pMedia->m_dPsi = 0.123;
    setup();
    return brush.m_pMedia->m_dPsi == 0.123;
  };
  EXPECT_TRUE(keeps([&] { Build(); })) << "same values";
  EXPECT_FALSE(keeps([&] { brush.InitializeDeformableMedia(set, kDabCamelHair, 7, 0.5, 1.0, 0.0, 2.0, 0.0, 0.2, 0.0); }))
      << "fanness";
  EXPECT_FALSE(keeps([&] { Build(kDabCamelHair, 0.5); })) << "height";
  EXPECT_FALSE(keeps([&] { brush.InitializeDeformableMedia(set, kDabCamelHair, 3, 0.0, 1.0, 0.0, 2.0, 0.0, 0.2, 0.5); }))
      << "oil profile";
  EXPECT_FALSE(keeps([&] { Build(kDabFlat, 0.5); })) << "dab type";
  set.count = 3;
  EXPECT_FALSE(keeps([&] { Build(kDabFlat, 0.5); })) << "bristle count";
  EXPECT_EQ(brush.m_nTips, 3);
  brush.TerminateDeformableMedia();
  EXPECT_EQ(brush.media(), nullptr);
  EXPECT_EQ(brush.m_pTipPos, nullptr);
  brush.TerminateDeformableMedia();  // safe twice
}

TEST_F(DeformableDriversTest, TheRampLengthComesFromBoostAndARampOfZeroIsComplete) {
  // m_nRamp = (int)((float)(10 - 50) x boost + 50).
  const struct {
    float boost;
    SInt32 ramp;
  } ramps[] = {{0.0f, 50}, {0.5f, 30}, {1.0f, 10}, {1.25f, 0}, {1.3f, -2}};
  Build();
  for (const auto& k : ramps) {
    engine_bdef().boost = k.boost;
    BrushSavePnt p = Point(10, 10);
    BrushTrackingState s{&p, 0, 0, 0};
    brush.DeformableMediaFirstPoint(set, &s);
    EXPECT_EQ(brush.m_nRamp, k.ramp) << k.boost;
    CRect dirty;
    brush.DeformableMediaEndStroke(set, dirty);
  }
  // The factor step^2 / ramp^2: at the 15th of 30 points a quarter; after the ramp, or with no ramp, 1.
  const struct {
    SInt32 ramp, step;
    double factor;
  } factors[] = {{30, 0, 0.0}, {30, 15, 0.25}, {30, 30, 1.0}, {30, 31, 1.0}, {0, 0, 1.0}, {-2, 0, 1.0}};
  for (const auto& k : factors) {
    brush.m_nRamp = k.ramp;
    brush.m_nStrokeStep = k.step;
    EXPECT_DOUBLE_EQ(brush.RampFactor(), k.factor) << k.ramp << " " << k.step;
  }
}

TEST_F(DeformableDriversTest, PressureSetsTheBrushHeightInSpineLengths) {
  // z = 20 (base + lift (1 - pressure)); base = 0.65 height_min + 0.35, lift = 1.1 - base.
  const struct {
    double height_min, pressure, z;
  } cases[] = {
      {0.0, 1.0, 20 * 0.35},  // full pressure: the base height
      {0.0, 0.0, 20 * 1.1},   // no pressure: 1.1 spine lengths, whatever dm-height_min is
      {1.0, 0.0, 20 * 1.1},
      {1.0, 1.0, 20 * 1.0},
      {0.0, 0.5, 20 * (0.35 + 0.75 * 0.5)},
  };
  for (const auto& k : cases) {
    Build(kDabCamelHair, k.height_min);
    BrushSavePnt p = Point(30, 40, k.pressure);
    BrushTrackingState s{&p, 0, 0, 0};
    brush.UpdateDeformableMedia(set, &s, true);
    EXPECT_NEAR(brush.media()->m_dPos[2], k.z, 1e-12) << k.height_min << " " << k.pressure;
  }
  // Without a state the brush is lifted: 1.1 spine lengths.
  brush.UpdateDeformableMedia(set, nullptr, false);
  EXPECT_NEAR(brush.media()->m_dPos[2], 22.0, 1e-12);
  // A knife is held at the canvas whatever the pressure (then lifted by its own blade only).
  // Each from a fresh brush. The height handed to the media is 0 in both; what lifts the root is the
  // blade's own solve, in which the pressure takes part, so the two agree to the solver's tolerance.
  double z[2];
  for (int i = 0; i < 2; ++i) {
    Build(kDabPaletteKnife);
    BrushSavePnt p = Point(30, 40, i);
    BrushTrackingState s{&p, 0, 0, 0};
    brush.UpdateDeformableMedia(set, &s, true);
    z[i] = brush.media()->m_dPos[2];
  }
  EXPECT_NEAR(z[0], z[1], 1e-3);
  EXPECT_GE(z[0], 0.0);
  EXPECT_LT(z[0], 22.0);
}

TEST_F(DeformableDriversTest, TheFirstPointPlacesTheLiftedBrushAndKeepsTheRealPressure) {
  Build();
  BrushSavePnt p = Point(30, 40, 0.8);
  p.rotation = 0x4000;  // a quarter turn
  BrushTrackingState s{&p, 0, 0, 0};
  brush.DeformableMediaFirstPoint(set, &s);
  const CDeformableMedia* m = brush.media();
  // y is negated for the media; the pressure is dropped for this step, so the brush hangs 1.1 x 20 high.
  EXPECT_EQ(m->m_dPos[0], 30.0);
  EXPECT_EQ(m->m_dPos[1], -40.0);
  EXPECT_NEAR(m->m_dPos[2], 22.0, 1e-12);
  EXPECT_EQ(m->m_dPsi, 0.25 + 0.125) << "snapped, an eighth of a turn added";
  EXPECT_EQ(p.pressure, 0) << "the caller's point loses its pressure";
  ASSERT_NE(brush.m_pFirstState, nullptr);
  EXPECT_NE(brush.m_pFirstState->point, &p);
  EXPECT_EQ(brush.m_pFirstState->point->pressure, static_cast<Fixed>(0.8 * 65536)) << "the copy keeps it";
  EXPECT_EQ(brush.m_nStrokeStep, 0);
  EXPECT_EQ(brush.m_dSplay, 0.0);
  EXPECT_TRUE(brush.calls.empty()) << "nothing is painted";
  CRect dirty;
  brush.DeformableMediaNextPoint(set, &s, &s, true, dirty);
  brush.DeformableMediaEndStroke(set, dirty);
  EXPECT_EQ(brush.m_pFirstState, nullptr);
}

TEST_F(DeformableDriversTest, PaintingLagsThePenByTwoPointsAndAClickPaintsOneSettledDab) {
  const struct {
    int points, first_calls, next_calls;
  } cases[] = {{1, 1, 1}, {2, 0, 0}, {3, 1, 0}, {5, 1, 2}};
  Build();
  for (const auto& k : cases) {
    brush.calls.clear();
    std::vector<BrushSavePnt> stroke;
    for (int i = 0; i < k.points; ++i) stroke.push_back(Point(50 + 4 * i, 50));
    Play(stroke);
    EXPECT_EQ(brush.Count(true), k.first_calls) << k.points << " points";
    EXPECT_EQ(brush.Count(false), k.next_calls) << k.points << " points";
    EXPECT_EQ(brush.m_pFirstState, nullptr);
  }
  // The click: the first point painted from and to the kept state, then one step with flag false at the
  // full pressure (the ramp counted as complete), so the bristles touch the canvas.
  brush.calls.clear();
  Play({Point(60, 60)});
  ASSERT_EQ(brush.calls.size(), 2u);
  EXPECT_TRUE(brush.calls[0].first);
  EXPECT_EQ(brush.calls[0].prev, brush.calls[0].cur);
  EXPECT_EQ(brush.calls[1].prev, brush.calls[1].cur);
  EXPECT_FALSE(brush.calls[1].flag);
  EXPECT_EQ(brush.calls[0].max_contact, 0.0f) << "the first step is at the ramp's start: no pressure";
  EXPECT_GT(brush.calls[1].max_contact, 0.5f);
  // Three points: the first point is painted at the third, between the second and third states.
  brush.calls.clear();
  Play({Point(50, 50), Point(54, 50), Point(58, 50)});
  ASSERT_EQ(brush.calls.size(), 1u);
  EXPECT_EQ(brush.calls[0].prev, &states[1]);
  EXPECT_EQ(brush.calls[0].cur, &states[2]);
}

TEST_F(DeformableDriversTest, TheSplayPushesTipsOutByItsEasedAmount) {
  // e = 2 s^2 below 0.5, else 1 - 2 (1 - s)^2: 0.25 -> 0.125, 0.75 -> 0.875, 0.5 -> 0.5. With the ramp at
  // its start (factor 0) the splay does not change during the step.
  const struct {
    double splay, spread;
  } cases[] = {{0.0, 0.0}, {0.25, 0.125}, {0.5, 0.5}, {0.75, 0.875}};
  Build();
  for (const auto& k : cases) {
    BrushSavePnt p = Point(40, 40);
    BrushTrackingState s{&p, 0, 0, 0};
    brush.m_nRamp = 10;
    brush.m_nStrokeStep = 0;
    brush.m_dSplay = k.splay;
    brush.UpdateDeformableMedia(set, &s, true);
    EXPECT_EQ(brush.m_dSplay, k.splay);
    const double* B = brush.media()->m_dPos;
    for (size_t i = 0; i < bristles.size(); ++i) {
      const double* T = &brush.m_pTipPos[4 * i];
      // Canvas x grows with media x; canvas y is minus media y.
      EXPECT_NEAR(bristles[i].x1 - B[0], (1 + k.spread) * (T[0] - B[0]), 1e-4) << k.splay << " " << i;
      EXPECT_NEAR(-bristles[i].y1 - B[1], (1 + k.spread) * (T[1] - B[1]), 1e-4) << k.splay << " " << i;
    }
  }
}

TEST_F(DeformableDriversTest, ARampOfZeroAndASpineOfNoLengthStayFinite) {
  // boost 1.25 makes the ramp 0: without the guard the first steps would divide 0 by 0.
  engine_bdef().boost = 1.25f;
  Build();
  Play({Point(50, 50)});
  EXPECT_TRUE(AllFinite());
  Play({Point(50, 50), Point(60, 55), Point(70, 50), Point(60, 45), Point(50, 50)});
  EXPECT_TRUE(AllFinite());
  EXPECT_GT(brush.calls.back().max_contact, 0.0f);
  // "dm-length" 0: the spines have no length, so no bristle reaches the canvas (contact 0, not 0 / 0).
  engine_bdef().boost = 0.0f;
  Build(kDabCamelHair, 0.0, 0.0);
  Play({Point(50, 50), Point(60, 55), Point(70, 50)});
  for (const auto& b : bristles) EXPECT_EQ(b.contact, 0.0f);
  EXPECT_TRUE(AllFinite());
}

TEST_F(DeformableDriversTest, TheSplayGrowsWhileTheBrushIsPressedDownAndStaysWithinItsLimit) {
  // Pressing harder lowers the brush: its motion runs against its (upright) axis, and the splay grows by
  // 0.005 of the horizontal speed per step, up to (1 - rigidity)^2 friction = 1 x 0.2.
  Build();
  std::vector<BrushSavePnt> stroke;
  for (int i = 0; i < 80; ++i) stroke.push_back(Point(100 + 3 * i, 100 + ((i / 10) % 2 ? 40 : -40) * ((i % 10) / 10.0), 0.2 + 0.01 * i));
  points = stroke;
  states.clear();
  for (auto& p : points) states.push_back(BrushTrackingState{&p, 0, 0, 0});
  brush.DeformableMediaFirstPoint(set, &states[0]);
  CRect dirty;
  double most = 0;
  for (size_t i = 1; i < states.size(); ++i) {
    brush.DeformableMediaNextPoint(set, &states[i - 1], &states[i], true, dirty);
    EXPECT_GE(brush.m_dSplay, 0.0);
    EXPECT_LE(brush.m_dSplay, 0.2);
    most = std::max(most, brush.m_dSplay);
  }
  brush.DeformableMediaEndStroke(set, dirty);
  EXPECT_GT(most, 0.1) << "the brush splays as it is pressed down";
}

TEST_F(DeformableDriversTest, TheBitmapDriverMovesThePointToTheSpineTip) {
  CDeformableBitmapBrush bitmap;
  BrushSavePnt p = Point(100, 80);
  BrushTrackingState s{&p, 0, 0, 0};
  bitmap.UpdateDeformableMedia(&s, true);
  EXPECT_EQ(p.x, Point(100, 80).x) << "no media: the point stays";
  bitmap.InitializeDeformableMedia(kDabCamelHair, 7, 0.0, 1.0, 0.0, 2.0, 0.0, 0.2, 0.0);
  EXPECT_EQ(bitmap.m_nSpines, 1);
  EXPECT_EQ(bitmap.m_nJoints, 3);
  ASSERT_NE(bitmap.m_pSpineTip, nullptr);
  bitmap.UpdateDeformableMedia(&s, true);
  // word 0 = (int)(tip x 65536 + 0.5), word 1 = (int)(tip y x -65536 + 0.5).
  double tip[4];
  bitmap.media()->GetSpineTipPos(0, tip);
  EXPECT_EQ(p.x, static_cast<SInt32>(tip[0] * 65536.0 + 0.5));
  EXPECT_EQ(p.y, static_cast<SInt32>(tip[1] * -65536.0 + 0.5));
  // No rotation is added for a dab brush.
  EXPECT_EQ(bitmap.media()->m_dPsi, 0.0);
  // The tip hangs within a spine length (20) of the pen, on the canvas side.
  EXPECT_LT(std::hypot(p.x / 65536.0 - 100, p.y / 65536.0 - 80), 20.0);
  // A step without a state touches no point.
  const BrushSavePnt before = p;
  bitmap.UpdateDeformableMedia(nullptr, false);
  EXPECT_EQ(p.x, before.x);
  EXPECT_EQ(p.y, before.y);
  bitmap.TerminateDeformableMedia();
  EXPECT_EQ(bitmap.media(), nullptr);
  EXPECT_EQ(bitmap.m_pSpineTip, nullptr);
  bitmap.UpdateDeformableMedia(&s, false);  // safe without media
}

}  // namespace
