#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/media/deformable/brush_ghost.h"
#include "engine/media/deformable/deformable_update.h"
#include "engine/media/tests/deformable_fixture.h"
#include "engine/media/tests/recording_context.h"

using deformable_test::DeformableTest;

namespace {

constexpr double kUpdatePi = std::numbers::pi;
constexpr double kUpdateSqrt2 = 1.4142135623730951;

// Media of `spines` spines of 3 joints for a brush of radius 10, dab type `type`, profile mode 7 (flat).
struct Media {
  CDeformableMedia m;
  explicit Media(int spines, SInt32 type, double fanness = 0.0, bool ghost = false,
                 std::vector<TBristlePoint>* bristles = nullptr, double length = 2.0)
      : m(ghost) {
    const int n = bristles != nullptr ? static_cast<int>(bristles->size()) : 0;
    m.Initialize(n, bristles != nullptr ? bristles->data() : nullptr, 10.0, fanness, 1.0, 0.0, length, 0.0, 0.2,
                 spines, 3, type, 7);
  }
};

class DeformableUpdateTest : public DeformableTest {};

TEST_F(DeformableUpdateTest, FiveSpinesOfABrushStandOnARingAroundAStraightCentre) {
  // Ring radius 10 sqrt 2 = 14.142; the ring spines at the table angles pi/2, pi, 3pi/2 and 2pi (the last
  // reads index 65534): cosLUT and sinLUT times R give the roots below. A root at (x, y) has the length
  // sqrt(x^2 + y^2) and psi = atan(y / x) (+ pi when x < 0), so (length cos psi, length sin psi) is the root.
  Media k(5, 5, 0.0);
  EXPECT_DOUBLE_EQ(k.m.m_dRingRadius, 10.0 * kUpdateSqrt2);
  EXPECT_EQ(k.m.m_nSpines, 5);
  const struct {
    double x, y;
  } roots[] = {{0.0010169107, 14.1421355872}, {-14.1421356075, 0.0006779405}, {-0.0003389702, -14.1421356197},
               {14.1421355587, -0.0013558810}};
  for (int i = 0; i < 4; ++i) {
    const CSpine& s = k.m.m_pSpines[i];
    EXPECT_NEAR(s.m_dLength * std::cos(s.m_dPsi), roots[i].x, 1e-9) << i;
    EXPECT_NEAR(s.m_dLength * std::sin(s.m_dPsi), roots[i].y, 1e-9) << i;
    // Fanness 0: polar (1 - 0) pi / 2, the first joint stands like the centre's.
    EXPECT_DOUBLE_EQ(s.m_pJoints[0].m_dTheta, kUpdatePi / 2) << i;
  }
  const CSpine& centre = k.m.m_pSpines[4];
  EXPECT_EQ(centre.m_dLength, 0.0);
  EXPECT_DOUBLE_EQ(centre.m_pJoints[0].m_dTheta, kUpdatePi / 2);
  // Fanness 1 lays the ring's first joints flat (polar 0); the centre still stands at pi / 2.
  Media fanned(5, 5, 1.0);
  EXPECT_EQ(fanned.m.m_pSpines[0].m_pJoints[0].m_dTheta, 0.0);
  EXPECT_DOUBLE_EQ(fanned.m.m_pSpines[4].m_pJoints[0].m_dTheta, kUpdatePi / 2);
  // One spine: the centre alone.
  Media one(1, 5);
  EXPECT_EQ(one.m.m_nSpines, 1);
  EXPECT_EQ(one.m.m_pSpines[0].m_dLength, 0.0);
}

TEST_F(DeformableUpdateTest, AKnifeLaysItsSpinesInARowAcrossTheBlade) {
  // From -R to +R in steps of 2R / 4 = 7.071; a knife root's length is its x (negative left of centre).
  Media k(5, kDabPaletteKnife);
  const double R = 10.0 * kUpdateSqrt2;
  const double xs[] = {-R, -R / 2, 0.0, R / 2, R};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(k.m.m_pSpines[i].m_dLength, xs[i], 1e-12) << i;
  // One spine: at -R.
  Media one(1, kDabPaletteKnife);
  EXPECT_NEAR(one.m.m_pSpines[0].m_dLength, -R, 1e-12);
}

TEST_F(DeformableUpdateTest, TiltLeansTheBrushAxisAQuarterTurnTowardsTheBearing) {
  // Bearing 0, tilt 1: alpha = cosLUT(pi / 2) pi / 2 = 0.000112950 (the table entry 16383 is a hair before
  // pi / 2), beta = sinLUT(pi / 2) pi / 2 = 1.5707963227. The axis (row 2) of X(alpha) Y(beta) is
  // (cos a sin b, -sin a, cos a cos b) with table values: sinLUT(alpha) reads entry trunc(0.000113 x
  // 10430.2) = 1, sin(2 pi / 65535) = 9.5875e-5; cosLUT(beta) reads entry 16383 again, 7.1906e-5. So the
  // brush lies along +x: (1, -9.5875e-5, 7.19e-5).
  const double turn = 6.28318530717959;
  double M[4][4];
  CDeformableMedia::GetTransfo(M, 3.0, 0.0, 1.0, 0.0);
  EXPECT_NEAR(M[2][0], 1.0, 1e-8);
  EXPECT_NEAR(M[2][1], -std::sin(turn / 65535), 1e-15);
  EXPECT_NEAR(M[2][2], std::cos(turn / 65535) * std::cos(16383 * turn / 65535), 1e-15);
  // The shift of 3 along the brush axis: row 3 = 3 x row 2.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(M[3][c], 3.0 * M[2][c], 1e-12) << c;
  // Tilt 0 leans nowhere, whatever the bearing; rotation 0.25 turns the x axis onto y.
  for (double bearing : {0.0, 0.3, 0.75}) {
    CDeformableMedia::GetTransfo(M, 0.0, bearing, 0.0, 0.0);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(M[r][c], r == c ? 1.0 : 0.0) << bearing << " " << r << c;
  }
  CDeformableMedia::GetTransfo(M, 0.0, 0.0, 0.0, 0.25);
  EXPECT_NEAR(M[0][0], 0.0, 1e-4);
  EXPECT_NEAR(M[0][1], 1.0, 1e-8);
  EXPECT_EQ(M[2][2], 1.0);
}

TEST_F(DeformableUpdateTest, AnglesFollowTheirTargetsTheShorterWayRound) {
  // Boost 1: kappa = 0.01 + 0.09 = 0.1.
  engine_bdef().boost = 1.0f;
  const struct {
    double from, to, expected;
    const char* why;
  } cases[] = {
      {0.95, 0.05, 0.96, "up through 1: 0.95 + (0.05 - (0.95 - 1)) 0.1"},
      {0.98, 0.05, 0.987, "0.98 + (0.05 + 0.02) 0.1 = 0.987"},
      {0.05, 0.95, 0.04, "down through 0: 0.05 + ((0.95 - 1) - 0.05) 0.1"},
      {0.2, 0.3, 0.21, "no wrap: 0.2 + 0.1 x 0.1"},
      {0.99, 0.4, 0.031, "0.99 + (0.4 + 0.01) 0.1 = 1.031, wrapped to 0.031"},
  };
  for (const auto& k : cases) {
    Media media(1, 5);
    double pos[4] = {0, 0, 50, 1};
    const double screen[4] = {0, 0, 0, 1};
    media.m.Update(screen, pos, k.from, k.from, k.from, 0, 1, false, true);
    EXPECT_EQ(media.m.m_dTheta, k.from) << "snap sets the angle exactly";
    media.m.Update(screen, pos, k.to, k.to, k.to, 0, 1, false, false);
    EXPECT_NEAR(media.m.m_dTheta, k.expected, 1e-12) << k.why;
    EXPECT_NEAR(media.m.m_dPhi, k.expected, 1e-12) << k.why;
    EXPECT_NEAR(media.m.m_dPsi, k.expected, 1e-12) << k.why;
  }
  // Boost 0: kappa 0.01.
  engine_bdef().boost = 0.0f;
  Media slow(1, 5);
  double pos[4] = {0, 0, 50, 1};
  const double screen[4] = {0, 0, 0, 1};
  slow.m.Update(screen, pos, 0.2, 0.2, 0.2, 0, 1, false, true);
  slow.m.Update(screen, pos, 0.3, 0.3, 0.3, 0, 1, false, false);
  EXPECT_NEAR(slow.m.m_dTheta, 0.201, 1e-12);
}

TEST_F(DeformableUpdateTest, AKnifeBelowTheCanvasIsLiftedUntilItsLowestFirstJointTouches) {
  const double screen[4] = {0, 0, 0, 1};
  // Where the first joints sit relative to the knife, read with the knife held high (no lift, no contact).
  Media high(5, kDabPaletteKnife);
  double up[4] = {0, 0, 100, 1};
  high.m.Update(screen, up, 0, 0, 0, 0, 1, false, true);
  EXPECT_EQ(up[2], 100.0) << "a knife above the canvas is not moved";
  double lowest = 1e9;
  for (int i = 0; i < 5; ++i) lowest = std::min(lowest, high.m.m_pSpines[i].m_pJoints[0].m_dPos[2] - 100.0);
  // Held so that the lowest first joint would be 3 below the canvas: raised by 3.
  Media low(5, kDabPaletteKnife);
  const double z0 = -3.0 - lowest;
  double pos[4] = {7, -4, z0, 1};
  low.m.Update(screen, pos, 0, 0, 0, 0, 1, false, true);
  EXPECT_NEAR(pos[2], z0 + 3.0, 1e-9) << "the caller's array holds the lifted height";
  EXPECT_EQ(low.m.m_dPos[2], pos[2]);
  EXPECT_EQ(low.m.m_dPos[0], 7.0);
  // A brush that is not a knife is never lifted.
  Media brush(5, 5);
  double below[4] = {0, 0, -5, 1};
  brush.m.Update(screen, below, 0, 0, 0, 0, 1, false, true);
  EXPECT_EQ(below[2], -5.0);
}

TEST_F(DeformableUpdateTest, ResetStandsTheBrushUprightAtTheOriginAndTheNextUpdateSolves) {
  engine_bdef().boost = 0.0f;  // radius 10: period trunc((5 - 25) 0 + 25) = 25
  Media k(5, 5);
  const double screen[4] = {0, 0, 0, 1};
  double pos[4] = {30, -20, 5, 1};
  for (int i = 0; i < 3; ++i) k.m.Update(screen, pos, 0.1, 0.5, 0.2, 0, 1, false, i == 0);
  for (int i = 0; i < 5; ++i) ASSERT_NE(k.m.m_pSpines[i].m_nStep, 0);
  k.m.Reset();
  EXPECT_EQ(k.m.m_dPos[0], 0.0);
  EXPECT_EQ(k.m.m_dPos[1], 0.0);
  EXPECT_EQ(k.m.m_dPos[2], 0.0);
  EXPECT_EQ(k.m.m_dTheta, 0.0);
  EXPECT_EQ(k.m.m_dPhi, 0.0);
  EXPECT_EQ(k.m.m_dPsi, 0.0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(k.m.m_pSpines[i].m_nStep, 0) << i;
    ASSERT_EQ(k.m.m_pSpines[i].m_nOptimizePeriod, 25);
  }
  // The next optimising update solves (at step 0) and moves every spine on to step 1.
  k.m.Update(screen, pos, 0, 0, 0, 0, 1, false, true);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(k.m.m_pSpines[i].m_nStep, 1) << i;
}

TEST_F(DeformableUpdateTest, NeckAndHandleStandOnTheBrushAxis) {
  // Upright brush at (4, 5, 6) with spine length 2 x 10 = 20: neck 10 above, handle 40 above.
  Media k(5, 5);
  const double screen[4] = {0, 0, 0, 1};
  double pos[4] = {4, 5, 6, 1};
  k.m.Update(screen, pos, 0, 0, 0, 0, 1, false, true);
  EXPECT_DOUBLE_EQ(k.m.m_dSpineLength, 20.0);
  EXPECT_NEAR(k.m.m_dNeckPos[0], 4.0, 1e-12);
  EXPECT_NEAR(k.m.m_dNeckPos[2], 16.0, 1e-12);
  EXPECT_NEAR(k.m.m_dHandlePos[1], 5.0, 1e-12);
  EXPECT_NEAR(k.m.m_dHandlePos[2], 46.0, 1e-12);
  // The previous values are those before the step.
  double next[4] = {8, 5, 6, 1};
  k.m.Update(screen, next, 0, 0, 0, 0, 1, false, false);
  EXPECT_EQ(k.m.m_dPrevPos[0], 4.0);
  EXPECT_NEAR(k.m.m_dPrevHandlePos[0], 4.0, 1e-12);
  EXPECT_NEAR(k.m.m_dHandlePos[0], 8.0, 1e-12);
}

TEST_F(DeformableUpdateTest, WithoutDampingTheTipsGatherOnTheCentreSpinesTip) {
  auto bristles = Bristles({{5, 0}, {-3, 4}, {0, -6}, {2, 2}});
  Media k(5, 5, 0.0, false, &bristles);
  const double screen[4] = {0, 0, 0, 1};
  double pos[4] = {10, -10, 8, 1};
  k.m.Update(screen, pos, 0, 0.3, 0, 0, 0.0, false, true);
  double centre[4], tip[4];
  k.m.GetSpineTipPos(4, centre);
  for (int j = 0; j < 4; ++j) {
    k.m.GetInterpolatedSpineTipPos(j, tip);
    EXPECT_NEAR(tip[0], centre[0], 1e-9) << j;
    EXPECT_NEAR(tip[1], centre[1], 1e-9) << j;
  }
  // So the mean tip lies where the centre spine's tip lies, relative to the brush position.
  double dx = 0, dy = 0;
  k.m.GetCenterSpineTrans(dx, dy);
  EXPECT_NEAR(dx, centre[0] - 10.0, 1e-9);
  EXPECT_NEAR(dy, centre[1] + 10.0, 1e-9);
  // Profile mode 7 is flat: every tip's profile value is 1.
  for (int j = 0; j < 4; ++j) EXPECT_EQ(k.m.GetInterpolatedSpineProfile(j), 1.0);
}

TEST_F(DeformableUpdateTest, TheGhostIsSharedSizedAndDestroyedWithAMediaThatHasIt) {
  ASSERT_EQ(g_pGhostWindow, nullptr);
  {
    Media without(1, 5);
    EXPECT_EQ(g_pGhostWindow, nullptr) << "media without the ghost never make one";
  }
  {
    Media first(1, 5, 0.0, true);
    CMacGhostWindow* ghost = g_pGhostWindow;
    ASSERT_NE(ghost, nullptr);
    // trunc(2 x 20 + 14.142) = 54: the square is centred at 27.
    EXPECT_EQ(ghost->width(), 54);
    EXPECT_EQ(ghost->center_x(), 27);
    Media second(1, 5, 0.0, true);
    EXPECT_EQ(g_pGhostWindow, ghost) << "the one window is shared";
  }
  EXPECT_EQ(g_pGhostWindow, nullptr);
}

TEST_F(DeformableUpdateTest, TheGhostOfASingleSpineBrushSweepsItRoundTheCircle) {
  drawing_test::RecordingContext rec;
  Media k(1, 5, 0.0, true);
  ASSERT_NE(g_pGhostWindow, nullptr);
  g_pGhostWindow->SetContext(&rec);
  const double screen[4] = {0, 0, 0, 1};
  double pos[4] = {0, 0, 50, 1};
  k.m.Update(screen, pos, 0, 0, 0, 1.0, 1, false, true);
  EXPECT_TRUE(rec.calls.empty()) << "no display asked";
  k.m.Update(screen, pos, 0, 0, 0, 1.0, 1, true, false);
  // 65 sweeps of the 3 segments as bristles (2 strokes each) = 390, the handle (2), the spine in red (3).
  EXPECT_EQ(rec.Only("segments").size(), 390u + 2u + 3u);
  // The ferrule: two ellipses of width R x scale = 14.142; the upright handle makes the height
  // R d_z / (2 L) x roundness = 14.142 x 40 / 40 x 1.
  const auto ellipses = rec.Only("ellipse");
  ASSERT_EQ(ellipses.size(), 2u);
  EXPECT_NEAR(ellipses[0].values[2], 14.142136f, 1e-4f);
  EXPECT_NEAR(ellipses[0].values[3], 14.142136f, 1e-4f);
  // The last three strokes are the red spine, 1 wide, from the root upwards: points relative to the brush
  // position, plus the square's centre 27.
  const auto widths = rec.Only("line-width");
  EXPECT_EQ(widths.back().values[0], 1.0f);
  const auto segments = rec.Only("segments");
  const auto& last = segments.back().values;
  const CSpine& s = k.m.m_pSpines[0];
  EXPECT_NEAR(last[2], static_cast<float>(s.m_pJoints[2].m_dPos[0] - pos[0]) + 27.0f, 1e-3f);
  EXPECT_NEAR(last[3], static_cast<float>(s.m_pJoints[2].m_dPos[1] - pos[1]) + 27.0f, 1e-3f);
}

TEST_F(DeformableUpdateTest, AKnifeGhostHasBladesAndABentHandleButNoFerrule) {
  drawing_test::RecordingContext rec;
  auto bristles = Bristles({{5, 0}, {-3, 4}});
  Media k(5, kDabPaletteKnife, 0.0, true, &bristles);
  g_pGhostWindow->SetContext(&rec);
  const double screen[4] = {0, 0, 0, 1};
  double pos[4] = {0, 0, 50, 1};
  k.m.Update(screen, pos, 0, 0, 0, 1.0, 1, true, true);
  EXPECT_TRUE(rec.Only("ellipse").empty());
  // Two tips of 3 blade segments (2 strokes each), the handle in two pieces (2 each), 5 red spines of 3.
  EXPECT_EQ(rec.Only("segments").size(), 12u + 4u + 15u);
  // Blades are steel, 2 wide first.
  EXPECT_NEAR(rec.calls[0].values[0], 210 / 255.0f, 1e-6f);
  EXPECT_EQ(rec.calls[1].values[0], 2.0f);
}

}  // namespace
