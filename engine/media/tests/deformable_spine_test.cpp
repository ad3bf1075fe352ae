// The deformable-media model: the table trigonometry, joint transforms, spines (layout, placement,
// energies, solve cadence and pull) and the spine length profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/media/deformable/fast_trig_lut.h"
#include "engine/media/deformable/spine.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTurn = CFastTrigLUT::kTurn;
const double kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
// A table angle is off by up to one step, 2 pi / 65535.
constexpr double kTableStep = 9.6e-5;

// Spines read the current brush's "radius" and "boost".
class SpineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = engine_bdef();
    SetBrush(10, 0);
  }
  void TearDown() override { engine_bdef() = saved_; }
  static void SetBrush(float radius, float boost) {
    engine_bdef().radius = radius;
    engine_bdef().boost = boost;
  }

 private:
  BrushDefinition saved_;
};

// ---------------------------------------------------------------------------------------------------
// Table trigonometry

TEST(FastTrig, TableHoldsOneTurnOfTheLibraryFunctions) {
  EXPECT_DOUBLE_EQ(glbFastTrig.m_dFactor, 65535 / kTurn);
  for (int i : {0, 1, 16384, 32767, 65534}) {
    const double a = i * kTurn / 65535;
    EXPECT_EQ(glbFastTrig.m_dCos[i], std::cos(a)) << i;
    EXPECT_EQ(glbFastTrig.m_dSin[i], std::sin(a)) << i;
  }
}

TEST(FastTrig, AnglesWrapIntoTheTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double angle;
    int index;
  };
  const Case cases[] = {
      {"zero", 0.0, 0},
      {"one turn", kTurn, 0},
      // trunc(0.5 * 10430.219...) = 5215
      {"0.5", 0.5, 5215},
      {"three turns and 0.5", 3 * kTurn + 0.5, 5215},
      {"just below a turn", std::nextafter(kTurn, 0.0), 65534},
      // -1e-20 + turn rounds to the turn itself; the last entry is read, not one past it.
      {"a tiny negative angle", -1e-20, 65534},
      {"not a number", nan, 0},
      {"infinite", inf, 0},
      {"minus infinite", -inf, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(glbFastTrig.Index(c.angle), c.index) << c.what;

  EXPECT_EQ(glbFastTrig.cosLUT(-0.1), glbFastTrig.cosLUT(kTurn - 0.1));
  EXPECT_EQ(glbFastTrig.sinLUT(-0.1), glbFastTrig.sinLUT(kTurn - 0.1));
  EXPECT_EQ(glbFastTrig.cosLUT(kTurn), 1.0);
  // A huge angle is reduced at once (a subtracting loop would run for ages); it stays in the table.
  const int huge = glbFastTrig.Index(1e300);
  EXPECT_GE(huge, 0);
  EXPECT_LE(huge, 65534);
  EXPECT_NEAR(glbFastTrig.sinLUT(1.0), std::sin(1.0), kTableStep);
  EXPECT_NEAR(glbFastTrig.cosLUT(-2.0), std::cos(-2.0), kTableStep);
}

// ---------------------------------------------------------------------------------------------------
// Joints

TEST(Joint, TransformShiftsAlongZThenTurns) {
  double M[4][4];
  // No turn: a plain shift of 2.5 along z (table entry 0 is exact).
  CJoint::GetTransfo(M, 2.5, 0, 0, 0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(M[r][c], r == 3 && c == 2 ? 2.5 : kIdentity[r][c]) << r << c;

  // The shift comes first, so the translation row is the shifted point turned: (0, 0, L) turned about x
  // by theta is (0, -L sin theta, L cos theta); then about y by phi: x' = z sin phi, z' = z cos phi.
  const double L = 2, theta = 0.6, phi = 0.3;
  CJoint::GetTransfo(M, L, theta, phi, 0);
  const double y = -L * std::sin(theta), z = L * std::cos(theta);
  EXPECT_NEAR(M[3][0], z * std::sin(phi), 4 * kTableStep);
  EXPECT_NEAR(M[3][1], y, 4 * kTableStep);
  EXPECT_NEAR(M[3][2], z * std::cos(phi), 4 * kTableStep);
}

// The rule written out: four matrices from the table's cosines and sines, multiplied in order.
void ReferenceTransfo(double (*M)[4], double L, double theta, double phi, double psi) {
  auto identity = [](double (*A)[4]) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) A[r][c] = r == c ? 1.0 : 0.0;
  };
  auto multiply = [](double (*P)[4], const double (*Q)[4]) {
    double R[4][4];
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        R[r][c] = 0;
        for (int k = 0; k < 4; ++k) R[r][c] += P[r][k] * Q[k][c];
      }
    std::copy(&R[0][0], &R[0][0] + 16, &P[0][0]);
  };
  double T[4][4], X[4][4], Y[4][4], Z[4][4];
  identity(T);
  identity(X);
  identity(Y);
  identity(Z);
  T[3][2] = L;
  const auto& t = glbFastTrig;
  X[1][1] = X[2][2] = t.cosLUT(theta);
  X[1][2] = t.sinLUT(theta);
  X[2][1] = -t.sinLUT(theta);
  Y[0][0] = Y[2][2] = t.cosLUT(phi);
  Y[0][2] = -t.sinLUT(phi);
  Y[2][0] = t.sinLUT(phi);
  Z[0][0] = Z[1][1] = t.cosLUT(psi);
  Z[0][1] = t.sinLUT(psi);
  Z[1][0] = -t.sinLUT(psi);
  identity(M);
  multiply(M, T);
  multiply(M, X);
  multiply(M, Y);
  multiply(M, Z);
}

TEST(Joint, TransformIsTheProductOfTheShiftAndThreeTurns) {
  for (double L : {0.0, 1.5, -2.5})
    for (double theta : {0.0, 0.7, -2.2, 4.0})
      for (double phi : {0.0, 1.3, -0.4})
        for (double psi : {0.0, -1.1, 2.9}) {
          double M[4][4], R[4][4];
          CJoint::GetTransfo(M, L, theta, phi, psi);
          ReferenceTransfo(R, L, theta, phi, psi);
          for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
              EXPECT_EQ(M[r][c], R[r][c]) << L << " " << theta << " " << phi << " " << psi << " at " << r << c;
        }
  // P <- P Q, not Q P: a shift then a half turn about x puts the shift at -z.
  double P[4][4], Q[4][4];
  CJoint::GetTransfo(P, 2, 0, 0, 0);
  CJoint::GetTransfo(Q, 0, kPi, 0, 0);
  CJoint::MultTransfo(P, Q);
  EXPECT_NEAR(P[3][2], -2, 1e-8);
}

TEST(Joint, UpdateKeepsThePreviousPosition) {
  CJoint joint;
  EXPECT_EQ(std::vector<double>(joint.m_dPos, joint.m_dPos + 4), (std::vector<double>{0, 0, 0, 1}));
  double M[4][4];
  CJoint::GetTransfo(M, 3, 0, 0, 0);
  const double offset[4] = {1, 2, 3, 1};
  joint.Update(offset, M);
  joint.Update(offset, M);
  CJoint::GetTransfo(M, 5, 0, 0, 0);
  joint.Update(offset, M);
  EXPECT_EQ(std::vector<double>(joint.m_dPrevPos, joint.m_dPrevPos + 3), (std::vector<double>{1, 2, 6}));
  EXPECT_EQ(std::vector<double>(joint.m_dPos, joint.m_dPos + 3), (std::vector<double>{1, 2, 8}));
  EXPECT_DOUBLE_EQ(CJoint::Norm(3, joint.m_dPos), std::sqrt(1 + 4 + 64));
}

// ---------------------------------------------------------------------------------------------------
// Spine layout

TEST_F(SpineTest, SegmentsShortenTowardsTheTipAndStiffnessFalls) {
  // n = 3, L = 6: S = 3 + 2 + 1 = 6, segments (3, 2, 1) * 6 / 6.
  // k_i = 10 (n - i) 5^((n - i) rigidity) / (n 5^(n rigidity)):
  //   rigidity 0: 10 * (3, 2, 1) / 3;
  //   rigidity 1: 10 * (3 * 125, 2 * 25, 1 * 5) / (3 * 125) = (10, 4/3, 2/15).
  struct Case {
    double rigidity;
    double stiffness[3];
  };
  for (const Case& c : {Case{0, {10, 20.0 / 3, 10.0 / 3}}, Case{1, {10, 4.0 / 3, 2.0 / 15}}}) {
    CSpine spine;
    spine.Initialize(4, 1, 0, 3, 6, 1, kPi / 2, c.rigidity, 0, kDabCamelHair);
    ASSERT_EQ(spine.m_nJoints, 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_DOUBLE_EQ(spine.m_pJoints[i].m_dLength, 3.0 - i) << i;
      EXPECT_DOUBLE_EQ(spine.m_pJoints[i].m_dStiffness, c.stiffness[i]) << "rigidity " << c.rigidity << " joint " << i;
    }
    EXPECT_EQ(spine.m_dSpineLength, 6.0);
  }
}

TEST_F(SpineTest, RootAndFirstJointFollowTheKindOfBrush) {
  struct Case {
    const char* what;
    SInt32 type;
    double x, y;
    double rootLength, rootTheta, rootPhi, rootPsi;
    double firstTheta;
    double segmentScale;
  };
  const double q = kPi / 4;
  const Case cases[] = {
      // Knife, R = 4: segments times 1 - |trunc(x)| / R = 1 - 2/4.
      {"knife, right of centre", kDabPaletteKnife, 2.5, 0, 2.5, 3 * q, q, -kPi / 2, q, 0.5},
      {"knife, left of centre", kDabWaterColorPaletteKnife, -2.5, 0, -2.5, q, q, -kPi / 2, 3 * q, 0.5},
      // Brush: the root points at (x, y) by psi = atan(y / x), plus pi on the left; first joint at polar.
      {"brush at (3, 4)", kDabCamelHair, 3, 4, 5, kPi / 2, 0, std::atan(4.0 / 3), 1.2, 1},
      {"brush at (-3, 4)", kDabFlat, -3, 4, 5, kPi / 2, 0, std::atan(-4.0 / 3) + kPi, 1.2, 1},
      {"brush at the centre", kDabBlendCamelHair, 0, 0, 0, kPi / 2, 0, 0, 1.2, 1},
  };
  for (const Case& c : cases) {
    CSpine spine;
    spine.Initialize(4, c.x, c.y, 3, 6, 1, 1.2, 0, 0, c.type);
    EXPECT_DOUBLE_EQ(spine.m_dLength, c.rootLength) << c.what;
    EXPECT_DOUBLE_EQ(spine.m_dTheta, c.rootTheta) << c.what;
    EXPECT_DOUBLE_EQ(spine.m_dPhi, c.rootPhi) << c.what;
    EXPECT_DOUBLE_EQ(spine.m_dPsi, c.rootPsi) << c.what;
    EXPECT_DOUBLE_EQ(spine.m_pJoints[0].m_dTheta, c.firstTheta) << c.what;
    EXPECT_DOUBLE_EQ(spine.m_pJoints[0].m_dRestTheta, c.firstTheta) << c.what;
    EXPECT_EQ(spine.m_pJoints[1].m_dTheta, 0.0) << c.what;
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(spine.m_pJoints[i].m_dLength, (3.0 - i) * c.segmentScale) << c.what;
  }
}

TEST_F(SpineTest, KnifeOfNoWidthKeepsItsSegments) {
  CSpine spine;
  spine.Initialize(0, 0, 0, 2, 3, 1, 0, 0, 0, kDabLiquidInkPaletteKnife);
  EXPECT_EQ(spine.m_pJoints[0].m_dLength, 2.0);
  EXPECT_EQ(spine.m_pJoints[1].m_dLength, 1.0);
}

TEST_F(SpineTest, FrictionAndSolverSettings) {
  CSpine spine;
  spine.Initialize(4, 0, 0, 3, 6, 0.75, kPi / 2, 0, 0.75, kDabCamelHair);
  EXPECT_DOUBLE_EQ(spine.m_dFriction, (0.75 + 0.25) * 0.05);
  EXPECT_EQ(spine.m_dNormalizedLength, 0.75);
  EXPECT_EQ(spine.m_lType, kDabCamelHair);
}

TEST_F(SpineTest, SolvePeriodComesFromRadiusAndBoost) {
  // a = max(r / 5, 5), b = max(r, 25), period = trunc((a - b) boost + b).
  struct Case {
    float radius, boost;
    SInt32 period;
  };
  const Case cases[] = {
      {10, 0, 25},     // a 5, b 25
      {10, 1, 5},      // a
      {200, 0, 200},   // a 40, b 200
      {200, 1, 40},    // a
      {200, 0.5, 120}, // halfway
      // (5 - 25) * 1.5 + 25 = -5: a period below 0 would never come round again; solve every update.
      {10, 1.5, 0},
  };
  for (const Case& c : cases) {
    SetBrush(c.radius, c.boost);
    CSpine spine;
    spine.Initialize(4, 0, 0, 3, 6, 1, kPi / 2, 0, 0, kDabCamelHair);
    EXPECT_EQ(spine.m_nOptimizePeriod, c.period) << "radius " << c.radius << " boost " << c.boost;
  }
}

// ---------------------------------------------------------------------------------------------------
// Placement

TEST_F(SpineTest, AStraightSpineHangsBelowTheBrush) {
  // Root at the brush centre, first joint at polar pi/2: the chain hangs straight down from the brush
  // position, each joint its segment lower: z = 5 - 3, 5 - 5, 5 - 6.
  CSpine spine;
  spine.Initialize(4, 0, 0, 3, 6, 1, kPi / 2, 0, 0, kDabCamelHair);
  const double offset[4] = {10, 20, 5, 1};
  spine.Update(offset, kIdentity, false);
  EXPECT_EQ(std::vector<double>(spine.m_dPos, spine.m_dPos + 3), (std::vector<double>{10, 20, 5}));
  const double heights[3] = {2, 0, -1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(spine.m_pJoints[i].m_dPos[0], 10, 1e-3) << i;
    EXPECT_NEAR(spine.m_pJoints[i].m_dPos[1], 20, 1e-3) << i;
    EXPECT_NEAR(spine.m_pJoints[i].m_dPos[2], heights[i], 1e-3) << i;
  }
  // The constraints are the joints' depths below the canvas for the joints' own angles.
  double x[6], c[3];
  for (int i = 0; i < 3; ++i) x[i] = spine.m_pJoints[i].m_dTheta;
  x[3] = spine.m_pJoints[0].m_dPsi;
  x[4] = spine.m_pJoints[1].m_dPhi;
  x[5] = spine.m_pJoints[2].m_dPhi;
  spine.SpineConstraints(x, c);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], -heights[i], 1e-3) << i;
}

TEST_F(SpineTest, SolvingLiftsTheSpineOutOfTheCanvasWithoutStretchingIt) {
  // A spine leaning out (polar 1.2) from 5 above the canvas, 6 long: its tip starts 0.59 below the surface.
  // Optimising updates bend it until no joint is more than a hair below the surface (the solver's
  // finite differences must see through the table angles for this); segments keep their lengths.
  CSpine spine;
  spine.Initialize(4, 1, 0, 3, 6, 1, 1.2, 0.5, 0.5, kDabCamelHair);
  spine.m_nOptimizePeriod = 0;
  const double offset[4] = {0, 0, 5, 1};
  spine.Update(offset, kIdentity, false);
  ASSERT_LT(spine.m_pJoints[2].m_dPos[2], -0.5);
  for (int step = 0; step < 30; ++step) spine.Update(offset, kIdentity, true);
  const CJoint* previous = &spine;
  for (int i = 0; i < 3; ++i) {
    const CJoint& joint = spine.m_pJoints[i];
    EXPECT_GT(joint.m_dPos[2], -0.05) << "joint " << i;
    const double d[3] = {joint.m_dPos[0] - previous->m_dPos[0], joint.m_dPos[1] - previous->m_dPos[1],
                         joint.m_dPos[2] - previous->m_dPos[2]};
    EXPECT_NEAR(CJoint::Norm(3, d), joint.m_dLength, 1e-6) << "segment " << i;
    previous = &joint;
  }
  // It bent at its joints, away from the rest angles.
  EXPECT_LT(spine.m_pJoints[2].m_dTheta, -0.05);
}

// ---------------------------------------------------------------------------------------------------
// Energies

TEST_F(SpineTest, SpringEnergyIsHalfStiffnessTimesBendSquared) {
  // Brush: the bend of joint 0 turned by 0.3 about x and 0.4 about z is acos(cos 0.3 cos 0.4).
  CSpine brush;
  brush.Initialize(4, 0, 0, 1, 2, 1, kPi / 2, 0, 0, kDabCamelHair);
  const double x[2] = {kPi / 2 + 0.3, 0.4};
  double e = 0;
  brush.SpringEnergy(x, e);
  const double bend = std::acos(std::cos(0.3) * std::cos(0.4));
  EXPECT_NEAR(e, 0.5 * 10 * bend * bend, 1e-3);

  // Knife: one signed angle per joint, against psi of joint 0 and phi of the others (rest 0):
  // 0.5 * (10 * 0.2^2 + 5 * 0.5^2) = 0.825 for n = 2, rigidity 0 (k = 10, 5).
  CSpine knife;
  knife.Initialize(4, 1, 0, 2, 3, 1, 0, 0, 0, kDabPaletteKnife);
  const double y[4] = {-0.2, 0.5, 0, 0};
  knife.SpringEnergy(y, e);
  EXPECT_DOUBLE_EQ(e, 0.825);
}

TEST_F(SpineTest, FrictionRubsJointsThatTouchedTheCanvas) {
  // Three joints; joint 0 never rubs. Joint 1 is bent by pi/2 (bend 1/2) with k = 4 but is in the air;
  // joint 2 is straight and touched the canvas, its parent above it: d = (-1, 0, 1) / sqrt 2. The bend
  // accumulated from the root is 4 * 1/2 = 2, so h = |d_xy| * 2 = sqrt 2; with the media's z axis
  // (0, 0, 1) the drag is along d by 1/sqrt 2. Joint 2 slid by 0.5 with friction 0.1:
  // e = (1 - 1/sqrt 2) * 0.1 * sqrt 2 * 0.5 = 0.05 (sqrt 2 - 1).
  CSpine spine;
  spine.Initialize(4, 0, 0, 3, 6, 1, 0, 0, 0, kDabCamelHair);
  spine.m_dFriction = 0.1;
  CJoint* j = spine.m_pJoints.get();
  j[0].m_dPrevPos[2] = 0;  // touching, but joint 0 does not count
  j[1].m_dTheta = j[1].m_dRestTheta + kPi / 2;
  j[1].m_dStiffness = 4;
  j[1].m_dPrevPos[0] = 0;
  j[1].m_dPrevPos[1] = 0;
  j[1].m_dPrevPos[2] = 1;
  j[2].m_dStiffness = 1;
  const double prev2[3] = {1, 0, 0}, pos2[3] = {1, 0.5, 0};
  std::copy(prev2, prev2 + 3, j[2].m_dPrevPos);
  std::copy(pos2, pos2 + 3, j[2].m_dPos);
  double e = -1;
  spine.FrictionEnergy(nullptr, e);
  EXPECT_NEAR(e, 0.05 * (std::sqrt(2.0) - 1), 1e-5);

  // Lifted off the canvas, nothing rubs.
  j[2].m_dPrevPos[2] = 0.01;
  spine.FrictionEnergy(nullptr, e);
  EXPECT_EQ(e, 0.0);
}

// ---------------------------------------------------------------------------------------------------
// Solve cadence and pull

// A spine whose problem is replaced: f = sum (x - target)^2 / 2, no constraint ever violated. The solver
// lands on the targets in its first step, so the pull's arithmetic shows on its own.
class TargetSpine : public CSpine {
 public:
  void ObjectiveFunction(double& f, double* c, const double* x) override {
    ++calls;
    if (fail) {
      f = std::numeric_limits<double>::quiet_NaN();
    } else {
      f = 0;
      for (size_t v = 0; v < targets.size(); ++v) f += 0.5 * (x[v] - targets[v]) * (x[v] - targets[v]);
    }
    for (int i = 0; i < m_nJoints; ++i) c[i] = -1;
  }
  std::vector<double> targets;
  bool fail = false;
  int calls = 0;
};

TEST_F(SpineTest, SolvesOnEveryPeriodPlusOneOptimisingUpdate) {
  struct Case {
    SInt32 period;
    std::vector<int> solved;  // 1-based optimising updates that ran the solver, of 10
  };
  for (const Case& c : {Case{0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, Case{3, {1, 5, 9}}}) {
    TargetSpine spine;
    spine.Initialize(4, 0, 0, 1, 2, 1, kPi / 2, 0, 0, kDabCamelHair);
    spine.targets = {kPi / 2, 0};
    spine.m_nOptimizePeriod = c.period;
    const double offset[4] = {0, 0, 5, 1};
    std::vector<int> solved;
    for (int update = 1; update <= 10; ++update) {
      const int before = spine.calls;
      spine.Update(offset, kIdentity, false);  // placing alone does not count
      spine.Update(offset, kIdentity, true);
      if (spine.calls > before) solved.push_back(update);
    }
    EXPECT_EQ(solved, c.solved) << "period " << c.period;
  }
}

TEST_F(SpineTest, SolutionsPullTheAnglesBySmallChangesAlmostWhole) {
  // Boost 0: range pi/32 = 0.0982. A solution 0.05 away is taken by w = 1 - 0.05 / 0.0982 = 0.491;
  // one 1 rad away by the floor w = 0.1; a solution a turn away wraps (library fmod) first.
  // Boost 1: range pi/16, so the same 0.05 is taken by w = 1 - 0.05 / 0.196 = 0.745.
  struct Case {
    const char* what;
    float boost;
    double change;  // target - angle
    double w;
  };
  const Case cases[] = {
      {"small change", 0, 0.05, 1 - 0.05 / (kPi / 32)},
      {"large change", 0, 1.0, 0.1},
      {"a turn plus a small change", 0, 2 * kPi + 0.05, 1 - 0.05 / (kPi / 32)},
      {"small change, boost 1", 1, 0.05, 1 - 0.05 / (kPi / 16)},
  };
  for (const Case& c : cases) {
    SetBrush(10, c.boost);
    TargetSpine spine;
    spine.Initialize(4, 0, 0, 1, 2, 1, 1.0, 0, 0, kDabCamelHair);
    // Variables: theta of joint 0 (1.0), psi of joint 0 (0.5).
    spine.m_pJoints[0].m_dPsi = 0.5;
    spine.targets = {1.0 + c.change, 0.5};
    spine.Optimize();
    const double wrapped = std::fmod(c.change, 2 * kPi);
    EXPECT_NEAR(spine.m_pJoints[0].m_dTheta, 1.0 + wrapped * c.w, 1e-6) << c.what;
    EXPECT_NEAR(spine.m_pJoints[0].m_dPsi, 0.5, 1e-6) << c.what;
    EXPECT_EQ(spine.m_nStep, 1) << c.what;
  }
}

TEST_F(SpineTest, FailedSolveKeepsTheAnglesAndStillAdvances) {
  TargetSpine spine;
  spine.Initialize(4, 0, 0, 2, 2, 1, 1.0, 0, 0, kDabCamelHair);
  spine.m_nOptimizePeriod = 2;
  spine.fail = true;
  spine.Optimize();
  EXPECT_GT(spine.calls, 0);
  EXPECT_EQ(spine.m_pJoints[0].m_dTheta, 1.0);
  EXPECT_EQ(spine.m_pJoints[1].m_dTheta, 0.0);
  EXPECT_EQ(spine.m_nStep, 1);
}

// ---------------------------------------------------------------------------------------------------
// Length profile

TEST(SpineLengthProfile, ModesShapeTheLengthFromCentreToRim) {
  struct Case {
    SInt32 mode;
    double amount, r, expected;
  };
  // u = 1 - r; each value (1 - a) + a * shape(u) unless noted.
  const Case cases[] = {
      {1, 0.5, 0.5, 0.5 + 0.5 * 0.25},          // u^2
      {2, 1, 0.5, 3 * 0.25 - 2 * 0.125},        // 3u^2 - 2u^3
      {3, 0.5, 1, 0.5},                         // u
      {4, 1, 0.5, 0.75},                        // 1 - r^2
      {8, 1, 0.9, 0.64},                        // u = 0.1 < 0.25: 1 - (1 - 0.4)^2
      {8, 1, 0.5, 1},                           // u >= 0.25
      {9, 0, 0.95, 1},                          // sin(10 pi 0.05) * 1
      {10, 0.3, 0.85, -1},                      // sin(10 pi 0.15)
      {5, 1, 0.5, 1},
      {6, 1, 0.5, 1},
      {7, 1, 0.5, 1},
      {0, 1, 0.5, 1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(GetSpineNormalizedLength(c.mode, c.amount, c.r, 123.0), c.expected, 1e-12) << "mode " << c.mode;
}

}  // namespace
