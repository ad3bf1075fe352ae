// The dense matrix and the SQP optimizer of the deformable media.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/media/deformable/dense_matrix.h"
#include "engine/media/deformable/sqp_optimizer.h"

namespace {

matrix Make(UInt32 rows, UInt32 columns, std::vector<double> values) {
  return matrix(rows, columns, values.data());
}

void ExpectMatrixNear(const matrix& m, UInt32 rows, UInt32 columns, std::vector<double> expected, double tolerance,
                      const char* what) {
  ASSERT_EQ(m.NumberOfRows(), rows) << what;
  ASSERT_EQ(m.NumberOfColumns(), columns) << what;
  for (UInt32 r = 0; r < rows; ++r)
    for (UInt32 c = 0; c < columns; ++c)
      EXPECT_NEAR(m(r, c), expected[r * columns + c], tolerance) << what << " at (" << r << ", " << c << ")";
}

// ---------------------------------------------------------------------------------------------------
// matrix

TEST(DenseMatrix, DefaultIsOneByOneHoldingOne) {
  matrix m;
  EXPECT_EQ(m.NumberOfRows(), 1u);
  EXPECT_EQ(m.NumberOfColumns(), 1u);
  EXPECT_EQ(m(0, 0), 1.0);
}

TEST(DenseMatrix, IdentityOfAWideMatrixFillsTheShorterDiagonal) {
  matrix m(2, 3);
  m.SetAsIdentity();
  ExpectMatrixNear(m, 2, 3, {1, 0, 0, 0, 1, 0}, 0.0, "2 x 3 identity");
}

TEST(DenseMatrix, ShrinkingKeepsTheArrayAndItsValues) {
  matrix m = Make(2, 3, {1, 2, 3, 4, 5, 6});
  const double* before = m.GetRow(0);
  m.Resize(3, 2);
  EXPECT_EQ(m.GetRow(0), before);
  ExpectMatrixNear(m, 3, 2, {1, 2, 3, 4, 5, 6}, 0.0, "same elements, new shape");
}

TEST(DenseMatrix, ProductsSumsAndBlocks) {
  const matrix a = Make(2, 3, {1, 2, 3, 4, 5, 6});
  const matrix b = Make(3, 2, {7, 8, 9, 10, 11, 12});
  // (1*7 + 2*9 + 3*11, 1*8 + 2*10 + 3*12; 4*7 + 5*9 + 6*11, 4*8 + 5*10 + 6*12)
  ExpectMatrixNear(a * b, 2, 2, {58, 64, 139, 154}, 0.0, "a b");
  matrix t;
  a.GetTranspose(t);
  ExpectMatrixNear(t, 3, 2, {1, 4, 2, 5, 3, 6}, 0.0, "transpose");
  // The sum takes the second operand's shape.
  ExpectMatrixNear(a + t, 3, 2, {2, 6, 5, 9, 8, 12}, 0.0, "a + t, elementwise in storage order");
  ExpectMatrixNear(0.5 * a, 2, 3, {0.5, 1, 1.5, 2, 2.5, 3}, 0.0, "scaled");

  matrix big(3, 4);
  big.Zero();
  big.SetSubMatrix(1, 2, Make(2, 2, {1, 2, 3, 4}));
  matrix block(2, 3);
  big.GetSubMatrix(1, 1, block);
  ExpectMatrixNear(block, 2, 3, {0, 1, 2, 0, 3, 4}, 0.0, "block read back");

  double all[6];
  a.GetRow(0, all);
  EXPECT_EQ(std::vector<double>(all, all + 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(DenseMatrix, InverseByGaussJordan) {
  struct Case {
    const char* what;
    UInt32 n;
    std::vector<double> a, inverse;
  };
  const Case cases[] = {
      // 1 / (4*6 - 7*2) * (6, -7; -2, 4)
      {"2 x 2", 2, {4, 7, 2, 6}, {0.6, -0.7, -0.2, 0.4}},
      // A zero on the diagonal needs a row swap.
      {"permutation", 2, {0, 1, 1, 0}, {0, 1, 1, 0}},
      // Upper triangular: inverse by back substitution.
      {"triangular", 3, {2, 1, 0, 0, 4, 2, 0, 0, 5}, {0.5, -0.125, 0.05, 0, 0.25, -0.1, 0, 0, 0.2}},
  };
  for (const Case& c : cases) {
    matrix inverse;
    ASSERT_TRUE(Make(c.n, c.n, c.a).GetInverse(inverse)) << c.what;
    ExpectMatrixNear(inverse, c.n, c.n, c.inverse, 1e-15, c.what);
  }
}

TEST(DenseMatrix, SingularOrMisshapedSystemsAreRefused) {
  matrix x;
  // Second row twice the first: no non-zero pivot is left for the second column.
  EXPECT_FALSE(Make(2, 2, {1, 2, 2, 4}).GetInverse(x));
  EXPECT_FALSE(Make(2, 3, {1, 0, 0, 0, 1, 0}).GetInverse(x)) << "not square";
  const matrix A = Make(2, 2, {2, 0, 0, 4});
  EXPECT_FALSE(SolveSystem(A, Make(2, 2, {1, 1, 1, 1}), x)) << "two right-hand sides";
  EXPECT_FALSE(SolveSystem(A, Make(3, 1, {1, 1, 1}), x)) << "rows differ";
  EXPECT_FALSE(SolveSystem(Make(2, 2, {1, 2, 2, 4}), Make(2, 1, {1, 1}), x)) << "singular";
  ASSERT_TRUE(SolveSystem(A, Make(2, 1, {1, 1}), x));
  ExpectMatrixNear(x, 2, 1, {0.5, 0.25}, 0.0, "diagonal system");
}

// ---------------------------------------------------------------------------------------------------
// CSqp

// A problem given by a function, counting its evaluations; the solver's steps are opened for tests.
class Problem : public CSqp {
 public:
  using Objective = std::function<void(double& f, double* c, const double* x)>;
  explicit Problem(Objective objective) : objective_(std::move(objective)) {}
  void ObjectiveFunction(double& f, double* c, const double* x) override {
    ++calls;
    objective_(f, c, x);
  }
  using CSqp::GetValidConstraints;
  using CSqp::Penalty;
  using CSqp::UpdateHessian;
  int calls = 0;

 private:
  Objective objective_;
};

TEST(SqpOptimizer, NewSolverHasNoProblemAndAThousandIterations) {
  Problem p([](double&, double*, const double*) {});
  EXPECT_EQ(p.m_nVariables, 0u);
  EXPECT_EQ(p.m_nEqualities, 0u);
  EXPECT_EQ(p.m_nInequalities, 0u);
  EXPECT_EQ(p.m_nMaxIterations, 1000u);
  EXPECT_EQ(p.m_dTolerance, 0.0);
}

TEST(SqpOptimizer, ConvergesOnAnUnconstrainedQuadratic) {
  // f = (x - 1)^2 + 2 (y + 2)^2 + (x - 1)(y + 2): positive definite, minimum at (1, -2).
  Problem p([](double& f, double*, const double* x) {
    const double a = x[0] - 1, b = x[1] + 2;
    f = a * a + 2 * b * b + a * b;
  });
  p.Initialize(2, 0, 0, 100, 1e-6);
  double x[2] = {4, 3};
  EXPECT_TRUE(p.Sqp(x));
  EXPECT_NEAR(x[0], 1.0, 1e-5);
  EXPECT_NEAR(x[1], -2.0, 1e-5);
}

TEST(SqpOptimizer, AnActiveInequalityHoldsTheSolutionOnItsBound) {
  // min (x - 2)^2 subject to x - 1 <= 0: the bound is active at x = 1 with multiplier 2.
  Problem p([](double& f, double* c, const double* x) {
    f = (x[0] - 2) * (x[0] - 2);
    c[0] = x[0] - 1;
  });
  p.Initialize(1, 0, 1, 100, 1e-6);
  double x = 0;
  EXPECT_TRUE(p.Sqp(&x));
  EXPECT_NEAR(x, 1.0, 1e-6);
}

TEST(SqpOptimizer, AnEqualityIsMet) {
  // min x^2 + y^2 subject to x + y - 1 = 0: (0.5, 0.5).
  Problem p([](double& f, double* c, const double* x) {
    f = x[0] * x[0] + x[1] * x[1];
    c[0] = x[0] + x[1] - 1;
  });
  p.Initialize(2, 1, 0, 100, 1e-6);
  double x[2] = {3, -1};
  EXPECT_TRUE(p.Sqp(x));
  EXPECT_NEAR(x[0], 0.5, 1e-6);
  EXPECT_NEAR(x[1], 0.5, 1e-6);
}

TEST(SqpOptimizer, CountsEvaluationsOfTheSolveFlow) {
  // f = (x - 2)^2 / 2 from x = 0. The first step, -B^-1 g with B = I, lands on 2 and the first trial is
  // taken. One gradient evaluation is 1 + n = 2 calls.
  //   converging:   2 (gradient) + 1 (merit at x) + 1 (trial) + 2 (stopping test)            = 6
  //   limit 1:      the same + 2 + 2 (gradients of the Lagrangian at x1 and x in the update) = 10
  // x = 0 exactly with tolerance 0 has no relative step: the step is absolute, so the gradient is finite.
  struct Case {
    double tolerance;
    UInt32 limit;
    bool converged;
    int calls;
  };
  for (const Case& c : {Case{1e-3, 1000, true, 6}, Case{0.0, 1, false, 10}}) {
    Problem p([](double& f, double*, const double* x) { f = 0.5 * (x[0] - 2) * (x[0] - 2); });
    p.Initialize(1, 0, 0, c.limit, c.tolerance);
    double x = 0;
    EXPECT_EQ(p.Sqp(&x), c.converged) << "tolerance " << c.tolerance;
    EXPECT_EQ(p.calls, c.calls) << "tolerance " << c.tolerance;
    EXPECT_NEAR(x, 2.0, 1e-7) << "tolerance " << c.tolerance;
  }
}

TEST(SqpOptimizer, ToleranceZeroRunsToTheIterationLimit) {
  // The stopping test is strict, so a residual of 0 is never below a tolerance of 0: each further
  // iteration costs at least 4 gradient evaluations (8 calls), the merit and one trial.
  int previous = 0;
  for (UInt32 limit : {3u, 6u, 12u}) {
    Problem p([](double& f, double*, const double* x) { f = 0.5 * (x[0] - 2) * (x[0] - 2); });
    p.Initialize(1, 0, 0, limit, 0.0);
    double x = 0.5;
    EXPECT_FALSE(p.Sqp(&x)) << limit;
    EXPECT_GE(p.calls, 10 * static_cast<int>(limit)) << limit;
    EXPECT_GT(p.calls, previous) << limit;
    EXPECT_NEAR(x, 2.0, 1e-6) << "the iterate stays at the minimum";
    previous = p.calls;
  }
}

TEST(SqpOptimizer, SingularKktSystemEndsAtTheStart) {
  // The same equality twice: the two Jacobian rows are equal and the KKT matrix is singular.
  Problem p([](double& f, double* c, const double* x) {
    f = x[0] * x[0];
    c[0] = c[1] = x[0] - 1;
  });
  p.Initialize(1, 2, 0, 100, 1e-6);
  double x = 0.25;
  EXPECT_FALSE(p.Sqp(&x));
  EXPECT_EQ(x, 0.25);
}

TEST(SqpOptimizer, MeritsThatAreNotNumbersEndTheSolveAtTheLastGoodPoint) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double start;
    int calls;  // gradient (2) + merit at x (1) + trials
  };
  const Case cases[] = {
      // Finite only at the start: the gradient is not a number, so is every trial; the search gives up
      // after 60 trials instead of dividing the step for ever.
      {"not a number away from the start", 1.0, 2 + 1 + CSqp::kMaxLineSearchTrials},
      // Not a number at the start: there is no merit to improve on.
      {"not a number at the start", 2.0, 2 + 1},
  };
  for (const Case& c : cases) {
    Problem p([nan](double& f, double*, const double* x) { f = x[0] == 1.0 ? 1.0 : nan; });
    p.Initialize(1, 0, 0, 100, 1e-6);
    double x = c.start;
    EXPECT_FALSE(p.Sqp(&x)) << c.what;
    EXPECT_EQ(x, c.start) << c.what;
    EXPECT_EQ(p.calls, c.calls) << c.what;
  }
}

TEST(SqpOptimizer, ActiveSetKeepsEqualitiesViolationsAndInequalitiesWithMultipliers) {
  // Constraint 0 is an equality, 1 to 4 inequalities.
  struct Case {
    const char* what;
    std::vector<double> c;
    std::vector<UInt32> previous;
    std::vector<double> lambda;  // one per previous entry
    std::vector<UInt32> expected;
  };
  const Case cases[] = {
      {"first iteration: equalities and violations", {0.5, -1, 2, 0, -3}, {}, {}, {0, 2}},
      {"an inequality exactly at 0 is not violated", {0, 0, 0, 0, 0}, {}, {}, {0}},
      {"satisfied but previously active with a multiplier: stays", {0, -1, -1, -1, -1}, {0, 2}, {3, 0.5}, {0, 2}},
      {"previously active with a zero multiplier: dropped", {0, -1, -1, -1, -1}, {0, 2}, {3, 0}, {0}},
      // Multipliers follow the previous list's order even when an entry is re-added as violated.
      {"mixed", {0, 1, -1, -1, -1}, {0, 1, 3, 4}, {1, 2, 0, 4}, {0, 1, 4}},
  };
  for (const Case& c : cases) {
    Problem p([](double&, double*, const double*) {});
    p.Initialize(2, 1, 4, 10, 0);
    const matrix values(1, 5, c.c.data());
    const matrix lambda(static_cast<UInt32>(c.lambda.size()), 1, c.lambda.data());
    std::vector<UInt32> active = c.previous;
    p.GetValidConstraints(values, lambda, active);
    EXPECT_EQ(active, c.expected) << c.what;
  }
}

TEST(SqpOptimizer, PenaltyCountsEqualitiesAndInequalitiesAtOrAboveZero) {
  // f = 1; c = (-2 equality, 0, 3, -4 inequalities); mu = (1, 10, 2, 100):
  // 1 + 1*|-2| + 10*|0| + 2*|3| = 9 (the satisfied -4 is not counted).
  Problem p([](double& f, double* c, const double*) {
    f = 1;
    c[0] = -2;
    c[1] = 0;
    c[2] = 3;
    c[3] = -4;
  });
  p.Initialize(1, 1, 3, 10, 0);
  const double mu[] = {1, 10, 2, 100};
  EXPECT_EQ(p.Penalty(matrix(1, 1, mu), matrix(4, 1, mu)), 9.0);
}

TEST(SqpOptimizer, HessianUpdateIsDampedBfgs) {
  struct Case {
    const char* what;
    double curvature;  // f = curvature * x^2 / 2, so y = curvature * s
    double x0, x1;
    double expected;  // new B from B = 1
  };
  const Case cases[] = {
      // s = 2, y = 6: s y = 12 >= 0.2 s B s = 0.8, theta = 1, r = y:
      // B = 1 + 36 / 12 - 4 / 4 = 3, the curvature itself (the secant condition B s = y).
      {"convex", 3.0, 1.0, 3.0, 3.0},
      // s = 1, y = -1: s y = -1 < 0.2, theta = 0.8 * 1 / (1 + 1) = 0.4, r = 0.4 * -1 + 0.6 * 1 = 0.2:
      // B = 1 + 0.04 / 0.2 - 1 / 1 = 0.2, still positive.
      {"concave, damped", -1.0, 1.0, 2.0, 0.2},
      // No step: nothing to learn.
      {"zero step", 3.0, 1.0, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    Problem p([k = c.curvature](double& f, double*, const double* x) { f = 0.5 * k * x[0] * x[0]; });
    p.Initialize(1, 0, 0, 10, 0);
    matrix B(1, 1);
    B.SetAsIdentity();
    p.UpdateHessian(B, matrix(1, 1, &c.x0), matrix(1, 1, &c.x1), matrix(0, 0), {});
    EXPECT_NEAR(B(0, 0), c.expected, 1e-6) << c.what;
  }
}

}  // namespace
