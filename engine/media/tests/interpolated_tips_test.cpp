// The weights grid of the deformable media and the interpolated spines that blend the solved spines by it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brushes/bristle/bristle_set.h"
#include "engine/media/deformable/deformable_weights.h"
#include "engine/media/deformable/interpolated_spine_tips.h"
#include "engine/media/deformable/spine.h"

namespace {

constexpr double kTipsPi = 3.141592653589793;
constexpr double kSqrt2 = 1.4142135623730951;
const double kSpinePoint[5][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}, {0, 0}};
using Weights = std::array<double, 5>;

Weights WeightsAt(double x, double y) {
  Weights w{};
  glbDeformableMedia.GetWeights(x, y, w.data());
  return w;
}

// ---------------------------------------------------------------------------------------------------
// Weights grid

TEST(WeightsGrid, SampleNodesMatchTheStoredValues) {
  // The stored values came from an iterative solution within 0.016 of the exact minimiser.
  struct Case {
    int i, j;
    Weights w;
  };
  const Case cases[] = {
      {0, 0, {0.9972, 0.0014, 0.0005, -0.0003, 0.0012}},
      {0, 19, {0.0345, 0.9569, -0.0155, 0.0069, 0.0173}},
      {19, 19, {0.0143, 0.0168, 0.9144, 0.0168, 0.0376}},
      {10, 10, {0, 0, 0, 0, 1}},
      {3, 3, {0.7275, 0.0486, 0.0275, 0.0486, 0.1479}},
      {6, 12, {0.1136, 0.2863, 0.0136, -0.0137, 0.6003}},
  };
  for (const Case& c : cases)
    for (int k = 0; k < 5; ++k)
      EXPECT_NEAR(CWeightsGrid::m_dWeights[c.i][c.j][k], c.w[k], 0.016) << "W[" << c.i << "][" << c.j << "][" << k << "]";
}

TEST(WeightsGrid, EveryNodeSumsToOneReproducesItselfAndIsOptimal) {
  // The rule: minimise sum w_k^2 D_k (D_k = |p_k - q|^2) under sum w_k = 1 and sum w_k p_k = q. At the
  // optimum 2 D_k w_k is an affine function of p_k (the three multipliers); with five points and three
  // unknowns, that is a check the weights must pass on their own. The table is symmetric under swapping
  // x and y together with spines 1 and 3.
  const auto& W = CWeightsGrid::m_dWeights;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      const double qx = i / 10.0 - 1, qy = j / 10.0 - 1;
      double sum = 0, bx = 0, by = 0;
      for (int k = 0; k < 5; ++k) {
        sum += W[i][j][k];
        bx += W[i][j][k] * kSpinePoint[k][0];
        by += W[i][j][k] * kSpinePoint[k][1];
      }
      EXPECT_NEAR(sum, 1.0, 1e-12) << i << ", " << j;
      EXPECT_NEAR(bx, qx, 1e-12) << i << ", " << j;
      EXPECT_NEAR(by, qy, 1e-12) << i << ", " << j;

      double g[5];
      for (int k = 0; k < 5; ++k) {
        const double dx = kSpinePoint[k][0] - qx, dy = kSpinePoint[k][1] - qy;
        g[k] = (dx * dx + dy * dy) * W[i][j][k];
      }
      // Affine in (px, py) over the square's corners and centre: g0 + g2 = g1 + g3 = 2 g4.
      EXPECT_NEAR(g[0] + g[2], 2 * g[4], 1e-12) << i << ", " << j;
      EXPECT_NEAR(g[1] + g[3], 2 * g[4], 1e-12) << i << ", " << j;

      const Weights& t = W[j][i];
      const Weights swapped = {t[0], t[3], t[2], t[1], t[4]};
      for (int k = 0; k < 5; ++k) EXPECT_NEAR(W[i][j][k], swapped[k], 1e-12) << i << ", " << j << ", " << k;
    }
  // A node on a spine is that spine alone.
  EXPECT_EQ(W[0][0], (Weights{1, 0, 0, 0, 0}));
  EXPECT_EQ(W[10][10], (Weights{0, 0, 0, 0, 1}));
}

TEST(WeightsGrid, LookupInterpolatesAndClampsAtTheUpperEdge) {
  const auto& W = CWeightsGrid::m_dWeights;
  struct Case {
    const char* what;
    double x, y;
    Weights expected;
  };
  Weights mean{};
  for (int k = 0; k < 5; ++k) mean[k] = (W[0][0][k] + W[0][1][k] + W[1][0][k] + W[1][1][k]) / 4;
  const Case cases[] = {
      {"lower corner", -1, -1, W[0][0]},
      {"centre", 0, 0, {0, 0, 0, 0, 1}},
      // (1 + 1) * 10 = 20 is clamped to node 19 on both sides of the interpolation.
      {"upper corner", 1, 1, W[19][19]},
      {"beyond the upper corner", 1.7, 1.2, W[19][19]},
      // Halfway between nodes 0 and 1 in both directions.
      {"between the first four nodes", -0.95, -0.95, mean},
  };
  for (const Case& c : cases) {
    const Weights w = WeightsAt(c.x, c.y);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(w[k], c.expected[k], 1e-12) << c.what << " k " << k;
  }
  // Inside the table the blend reproduces the point, because every node does.
  const Weights w = WeightsAt(0.37, -0.52);
  double bx = 0, by = 0;
  for (int k = 0; k < 5; ++k) {
    bx += w[k] * kSpinePoint[k][0];
    by += w[k] * kSpinePoint[k][1];
  }
  EXPECT_NEAR(bx, 0.37, 1e-12);
  EXPECT_NEAR(by, -0.52, 1e-12);
}

TEST(WeightsGrid, ObjectiveIsTheWeightedSpreadAndTheTwoConstraints) {
  CWeightsGrid grid;
  EXPECT_EQ(grid.m_nPoints, 5);
  EXPECT_EQ(grid.m_nHalfSize, 10);
  EXPECT_EQ(grid.m_nMaxIterations, 1000u) << "the grid's solver is never set up";
  EXPECT_EQ(grid.m_dTolerance, 0.0);
  struct Case {
    const char* what;
    double qx, qy;
    Weights w;
    double f, c0, c1;
  };
  const Case cases[] = {
      // Query at the centre spine, all its weight: nothing spread, constraints met.
      {"the centre spine alone", 0, 0, {0, 0, 0, 0, 1}, 0, 0, 0},
      // Equal weights at the centre: D = (2, 2, 2, 2, 0), f = 0.04 * 8; the blend is the centre.
      {"equal weights", 0, 0, {0.2, 0.2, 0.2, 0.2, 0.2}, 0.32, 0, 0},
      // Same weights, query (1, 0): D = (5, 5, 1, 1, 1), f = 0.04 * 13; blend (0, 0) is 1 from the query.
      {"equal weights, query off centre", 1, 0, {0.2, 0.2, 0.2, 0.2, 0.2}, 0.52, 0, 1},
      // Weights summing to 1.5 miss the first constraint by 0.5; the blend 0.5 (1, -1) is 0.5 + 0.5 away.
      {"too much weight", 0, 0, {0, 0, 0, 0.5, 1}, 0.5 * 0.5 * 2, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    grid.m_dQuery[0] = c.qx;
    grid.m_dQuery[1] = c.qy;
    double f = -1, con[2] = {-1, -1};
    grid.ObjectiveFunction(f, con, c.w.data());
    EXPECT_NEAR(f, c.f, 1e-12) << c.what;
    EXPECT_NEAR(con[0], c.c0, 1e-12) << c.what;
    EXPECT_NEAR(con[1], c.c1, 1e-12) << c.what;
  }
}

TEST(WeightsGrid, TheOptimizerOnTheGridsOwnProblemFindsTheTable) {
  // The table may equally come from the optimizer run on the grid's objective (two equalities: weights
  // summing to 1 and reproducing the node). The squared second constraint is flat at its solution, so the
  // solver does not report convergence, but its last iterate lies within the table's 0.016.
  const int nodes[][2] = {{3, 3}, {6, 12}, {0, 19}, {15, 4}};
  for (const auto& n : nodes) {
    CWeightsGrid grid;
    grid.Initialize(5, 2, 0, 200, 1e-7);
    grid.m_dQuery[0] = n[0] / 10.0 - 1;
    grid.m_dQuery[1] = n[1] / 10.0 - 1;
    double w[5] = {0.2, 0.2, 0.2, 0.2, 0.2};
    grid.Sqp(w);
    for (int k = 0; k < 5; ++k)
      EXPECT_NEAR(w[k], CWeightsGrid::m_dWeights[n[0]][n[1]][k], 0.016) << n[0] << ", " << n[1] << " k " << k;
  }
}

// ---------------------------------------------------------------------------------------------------
// Interpolated spines and the tip set

class TipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = engine_bdef();
    engine_bdef().radius = 10;
    engine_bdef().boost = 0;
  }
  void TearDown() override { engine_bdef() = saved_; }

  static TBristlePoint Bristle(float dx, float dy) {
    TBristlePoint b{};
    b.dx = dx;
    b.dy = dy;
    return b;
  }

  // Five spines of a brush of ring radius R: four on the ring at the corners of the square of half-side
  // rho = R / sqrt 2, one at the centre, as the weights grid numbers them.
  static std::vector<CSpine> FiveSpines(double R, int joints) {
    std::vector<CSpine> spines(5);
    const double rho = R / kSqrt2;
    for (int k = 0; k < 5; ++k)
      spines[k].Initialize(R, kSpinePoint[k][0] * rho, kSpinePoint[k][1] * rho, joints, 6, 1, kTipsPi / 2, 0, 0,
                           kDabCamelHair);
    return spines;
  }

 private:
  BrushDefinition saved_;
};

TEST_F(TipsTest, BristlesAreLaidOutByKindOfBrush) {
  // R = 10 sqrt 2, so rho = 10.
  const double R = 10 * kSqrt2;
  struct Case {
    const char* what;
    SInt32 type;
    double roundness;
    float dx, dy;
    double X, Y;
  };
  const Case cases[] = {
      {"round brush squeezes y by roundness", kDabCamelHair, 0.5, 0, 10, 0, 5},
      {"knife roots sit from the blade's edge", kDabPaletteKnife, 1, -4, 2, -4 + 10, 2},
      // Flat: q = 0 < B, so Y = dy * 0.3 / sqrt(1 - 0) = 3.
      {"flat brush at its middle", kDabFlat, 1, 0, 10, 0, 3},
      // Flat, q = 6 < B = (1 - 0.3 * 0.5) * 10 = 8.5: E = 0.3 / sqrt(1 - 0.36) = 0.375.
      {"flat brush inside", kDabWaterColorFlat, 0.5, 6, 2, 6, 0.75},
      // Flat, q = 9 > B = 8.5: t = (9 - 8.5) / 1.5 = 1/3, E = 0.3 / sqrt(1 - 0.81),
      // Y = dy E (0.5 + sqrt(1 - 1/9) * 0.5).
      {"flat brush near its edge", kDabBlendFlat, 0.5, -9, 1, -9,
       0.3 / std::sqrt(0.19) * (0.5 + std::sqrt(8.0 / 9) * 0.5)},
  };
  for (const Case& c : cases) {
    TBristlePoint bristle = Bristle(c.dx, c.dy);
    std::vector<CSpine> spines = FiveSpines(R, 3);
    CInterpolatedSpineTips tips;
    tips.Initialize(1, &bristle, R, 6, 0, c.roundness, 1, 5, 3, spines.data(), c.type, 1);
    EXPECT_NEAR(tips.m_pTips[0].m_dX, c.X, 1e-6) << c.what;
    EXPECT_NEAR(tips.m_pTips[0].m_dY, c.Y, 1e-6) << c.what;
    EXPECT_EQ(tips.m_pTips[0].m_nJoints, 3) << c.what;
    EXPECT_EQ(tips.m_pTips[0].m_pJoints[2].m_dStiffness, 0.0) << c.what;
  }
}

TEST_F(TipsTest, FlatBristlesAtOrBeyondTheEdgeStayFinite) {
  // At |dx| = rho and beyond, the squeeze 0.3 / sqrt(1 - (|dx| / rho)^2) has no value; such a bristle is
  // laid out as one at 0.999 rho. A brush of no radius divides by nothing.
  const double R = 10 * kSqrt2;
  TBristlePoint bristles[] = {Bristle(10, 1), Bristle(-12, 1), Bristle(9.99f, 1)};
  std::vector<CSpine> spines = FiveSpines(R, 2);
  CInterpolatedSpineTips tips;
  tips.Initialize(3, bristles, R, 6, 0.5, 0.5, 1, 5, 2, spines.data(), kDabFlat, 1);
  for (int j = 0; j < 3; ++j) {
    EXPECT_TRUE(std::isfinite(tips.m_pTips[j].m_dY)) << j;
    EXPECT_TRUE(std::isfinite(tips.m_pTips[j].m_pJoints[1].m_dPos[2])) << j;
  }
  EXPECT_DOUBLE_EQ(tips.m_pTips[0].m_dY, tips.m_pTips[1].m_dY);
  EXPECT_NEAR(tips.m_pTips[0].m_dY, tips.m_pTips[2].m_dY, 1e-4);

  for (SInt32 type : {kDabFlat, kDabPaletteKnife, kDabCamelHair}) {
    std::vector<CSpine> none = FiveSpines(0, 2);
    CInterpolatedSpineTips zero;
    TBristlePoint b = Bristle(0, 0);
    zero.Initialize(1, &b, 0, 6, 0.5, 0.5, 1, 5, 2, none.data(), type, 1);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(zero.m_pWeights[k], k == 4 ? 1.0 : 0.0) << type << " k " << k;
    EXPECT_TRUE(std::isfinite(zero.m_pTips[0].m_pJoints[1].m_dPos[2])) << type;
  }
}

TEST_F(TipsTest, CentreBristleFollowsTheCentreSpineAndOuterBristlesLeanOut) {
  // r = 0 gives polar pi/2 and the centre weights exactly. With fanness 1 a bristle at r = 0.5 leans by
  // pi/2 - pi/4, so its first joint is 45 degrees off the vertical.
  const double R = 10 * kSqrt2;
  TBristlePoint bristles[] = {Bristle(0, 0), Bristle(5, 0)};
  std::vector<CSpine> spines = FiveSpines(R, 3);
  CInterpolatedSpineTips tips;
  tips.Initialize(2, bristles, R, 6, 1, 1, 0, 5, 3, spines.data(), kDabCamelHair, 3);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(tips.m_pWeights[k], k == 4 ? 1.0 : 0.0) << k;
  EXPECT_EQ(tips.m_pTips[0].m_pJoints[0].m_dTheta, kTipsPi / 2);
  EXPECT_DOUBLE_EQ(tips.m_pTips[1].m_pJoints[0].m_dTheta, kTipsPi / 2 - kTipsPi / 4);
  // Profile mode 3 with amount 0 is 1 for every bristle.
  EXPECT_EQ(tips.m_pTips[1].m_dNormalizedLength, 1.0);
  // The query point is the last tip's first joint.
  for (int a = 0; a < 3; ++a) EXPECT_EQ(tips.m_dQuery[a], tips.m_pTips[1].m_pJoints[0].m_dPos[a]) << a;
  EXPECT_EQ(tips.m_nMaxIterations, 1000u) << "the tip set's solver is never set up";
}

TEST_F(TipsTest, BlendingSpinesAtTheGridPointsReproducesEachBristle) {
  // Spines whose roots and joints sit at the grid's five points (scaled by rho) and shifted by the brush
  // position: each bristle's blended root and joints land at its own brush position, shifted the same,
  // since the weights sum to 1 and reproduce the point.
  const double R = 10 * kSqrt2, rho = 10;
  TBristlePoint bristles[] = {Bristle(3, -4), Bristle(-7.5f, 2), Bristle(0, 8.5f)};
  std::vector<CSpine> spines = FiveSpines(R, 2);
  CInterpolatedSpineTips tips;
  tips.Initialize(3, bristles, R, 6, 0, 1, 1, 5, 2, spines.data(), kDabCamelHair, 1);
  const double shift[3] = {100, 200, 3};
  for (int k = 0; k < 5; ++k) {
    CJoint* joints[3] = {&spines[k], &spines[k].m_pJoints[0], &spines[k].m_pJoints[1]};
    for (int i = 0; i < 3; ++i) {
      joints[i]->m_dPos[0] = kSpinePoint[k][0] * rho + shift[0];
      joints[i]->m_dPos[1] = kSpinePoint[k][1] * rho + shift[1];
      joints[i]->m_dPos[2] = shift[2] - i;
    }
  }
  tips.Update(5, spines.data(), 1.0);
  for (int j = 0; j < 3; ++j) {
    const CInterpolatedSpine& tip = tips.m_pTips[j];
    const CJoint* joints[3] = {&tip, &tip.m_pJoints[0], &tip.m_pJoints[1]};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(joints[i]->m_dPos[0], bristles[j].dx + shift[0], 1e-9) << "bristle " << j << " joint " << i;
      EXPECT_NEAR(joints[i]->m_dPos[1], bristles[j].dy + shift[1], 1e-9) << "bristle " << j << " joint " << i;
      EXPECT_NEAR(joints[i]->m_dPos[2], shift[2] - i, 1e-9) << "bristle " << j << " joint " << i;
      EXPECT_NEAR(joints[i]->m_dPos[3], 1.0, 1e-12) << "w of bristle " << j << " joint " << i;
    }
  }
}

TEST_F(TipsTest, DampingDrawsTheTipEndsToTheCentreSpine) {
  const double R = 10 * kSqrt2;
  TBristlePoint bristles[] = {Bristle(3, -4), Bristle(-6, 2)};
  std::vector<CSpine> spines = FiveSpines(R, 2);
  const double offset[4] = {50, 60, 4, 1};
  const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (CSpine& s : spines) s.Update(offset, identity, false);
  const double* centre = spines[4].m_pJoints[1].m_dPos;

  struct Case {
    double damping;
    double keep;  // share of each tip end's offset from the centre spine's end that remains
  };
  for (const Case& c : {Case{1, 1}, Case{0.25, 0.25}, Case{0, 0}}) {
    CInterpolatedSpineTips tips;
    tips.Initialize(2, bristles, R, 6, 0, 1, 1, 5, 2, spines.data(), kDabCamelHair, 1);
    tips.Update(5, spines.data(), 1.0);
    std::vector<std::array<double, 4>> undamped;
    for (int j = 0; j < 2; ++j) {
      const double* p = tips.m_pTips[j].m_pJoints[1].m_dPos;
      undamped.push_back({p[0], p[1], p[2], p[3]});
    }
    tips.ApplyDamping(c.damping);
    for (int j = 0; j < 2; ++j) {
      const double* p = tips.m_pTips[j].m_pJoints[1].m_dPos;
      EXPECT_NEAR(p[0], centre[0] + (undamped[j][0] - centre[0]) * c.keep, 1e-12) << c.damping;
      EXPECT_NEAR(p[1], centre[1] + (undamped[j][1] - centre[1]) * c.keep, 1e-12) << c.damping;
      EXPECT_EQ(p[2], undamped[j][2]) << "z stays, damping " << c.damping;
    }
  }
}

TEST_F(TipsTest, SpinesBeyondTheFifthWeighNothing) {
  const double R = 10 * kSqrt2;
  TBristlePoint bristle = Bristle(2, 3);
  std::vector<CSpine> spines(7);
  for (CSpine& s : spines) s.Initialize(R, 0, 0, 2, 6, 1, kTipsPi / 2, 0, 0, kDabCamelHair);
  CInterpolatedSpineTips tips;
  tips.Initialize(1, &bristle, R, 6, 0, 1, 1, 7, 2, spines.data(), kDabCamelHair, 1);
  const Weights w = WeightsAt(0.2, 0.3);
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(tips.m_pWeights[k], k < 5 ? w[k] : 0.0, 1e-12) << k;
}

}  // namespace
