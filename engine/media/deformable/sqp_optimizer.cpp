/*
 * Minimises the f of ObjectiveFunction while holding equalities at c = 0 and inequalities at c <=
 * 0, by sequential quadratic programming. Each pass of Sqp picks the active constraints, takes
 * finite-difference gradients, solves one linear system for a step and new multipliers, shortens
 * the step by a penalty test, checks convergence and refines the curvature matrix B. Initialize
 * must set the sizes first. ObjectiveFunction runs many times at probe points, so state it writes,
 * such as a spine's joint positions, is left at a probe and must be placed again afterwards.
 */
#include "engine/media/deformable/sqp_optimizer.h"

#include <cmath>

namespace {

// Euclidean length of `count` values starting at p.
double Length(const double* p, UInt32 count) {
  double sum = 0.0;
  for (UInt32 i = 0; i < count; ++i) sum += p[i] * p[i];
  return std::sqrt(sum);
}

}  // namespace

CSqp::CSqp() : m_nVariables(0), m_nEqualities(0), m_nInequalities(0), m_nMaxIterations(1000), m_dTolerance(0.0) {}

CSqp::~CSqp() = default;

void CSqp::Initialize(UInt32 variables, UInt32 equalities, UInt32 inequalities, UInt32 maxIterations,
                      double tolerance) {
  m_nVariables = variables;
  m_nEqualities = equalities;
  m_nInequalities = inequalities;
  m_nMaxIterations = maxIterations;
  m_dTolerance = tolerance;
}

void CSqp::Terminate() {}

// True means converged within the tolerance. On false, `start` is still overwritten, with the last
// accepted point, so callers must check the result.
bool CSqp::Sqp(double* start) {
  const UInt32 n = m_nVariables;
  matrix x(n, 1, start);
  matrix mu(NumberOfConstraints(), 1);
  InitializePenaltyParameter(mu);
  matrix B(n, n);
  // Variables the objective ignores, such as a knife spine's second half, have zero gradient; the
  // identity keeps their rows solvable and their step 0.
  B.SetAsIdentity();
  matrix lambda(0, 0);
  // Ascending constraint indices; row k of lambda belongs to active[k], so the two must change
  // together.
  ActiveList active;

  double f = 0.0;
  matrix c, g, J, Jt, rhs, solution, x1;
  for (UInt32 iteration = 0;; ++iteration) {
    GetLagrangeVariables(x, lambda, active, f, c, g, J, Jt);
    const UInt32 k = static_cast<UInt32>(active.size());

    // [B J^T; J 0] [d; lambda'] = -[g; c_active]
    matrix K(n + k, n + k);
    K.Zero();
    K.SetSubMatrix(0, 0, B);
    K.SetSubMatrix(n, 0, J);
    K.SetSubMatrix(0, n, Jt);
    Get_b(g, c, active, rhs);
    if (!SolveSystem(K, rhs, solution)) break;
    matrix d(n, 1), nextLambda(k, 1);
    solution.GetSubMatrix(0, 0, d);
    solution.GetSubMatrix(n, 0, nextLambda);

    // The first penalties balance the objective's slope against each constraint's: G = 6 and s = 2
    // give 3. Constraints not yet active stay at 0.
    if (iteration == 0) {
      const double G = Length(g.GetRow(0), n);
      for (UInt32 i = 0; i < k; ++i) {
        const double s = Length(J.GetRow(i), n);
        mu(active[i], 0) = s == 0.0 ? 1.0e15 : G / s;
      }
    } else {
      UpdatePenaltyParameter(mu, nextLambda, active);
    }

    if (!Get_x1(x, d, mu, x1)) break;
    if (IsSolutionSatisfied(x1, nextLambda, active)) {
      x1.GetRow(0, start);
      return true;
    }
    // Must run before x moves on, since it needs both ends of the step.
    UpdateHessian(B, x, x1, nextLambda, active);
    x = x1;
    lambda = nextLambda;
    if (iteration + 1 >= m_nMaxIterations) break;
  }
  x.GetRow(0, start);
  return false;
}

void CSqp::GetLagrangeVariables(const matrix& x, const matrix& lambda, ActiveList& active, double& f, matrix& c,
                                matrix& g, matrix& J, matrix& Jt) {
  c.Resize(1, NumberOfConstraints());
  ObjectiveFunction(f, c.GetRow(0), x.GetRow(0));
  GetValidConstraints(c, lambda, active);
  GetGradients(f, c, x, active, kGradientStep, g, J);
  J.GetTranspose(Jt);
}

// Keeps the given active set, so the columns of Jt still match multipliers found earlier.
void CSqp::GetLagrangeVariables(const matrix& x, const ActiveList& active, double& f, matrix& c, matrix& g,
                                matrix& J, matrix& Jt) {
  c.Resize(1, NumberOfConstraints());
  ObjectiveFunction(f, c.GetRow(0), x.GetRow(0));
  GetGradients(f, c, x, active, kGradientStep, g, J);
  J.GetTranspose(Jt);
}

void CSqp::GetValidConstraints(const matrix& c, const matrix& lambda, ActiveList& active) const {
  const ActiveList previous = active;
  active.clear();
  // `k` walks the previous list; lambda(k) is the multiplier of its entry k.
  UInt32 k = 0;
  const double* values = c.GetRow(0);
  for (UInt32 i = 0; i < NumberOfConstraints(); ++i) {
    while (k < previous.size() && previous[k] < i) ++k;
    // Both index sequences ascend, so one walk suffices: with previous {1, 3}, i = 3 stops at k =
    // 1 and reads lambda(1).
    const bool wasActive = k < previous.size() && previous[k] == i;
    if (i < m_nEqualities || values[i] > 0.0) {
      active.push_back(i);
    } else if (wasActive && k < lambda.NumberOfRows() && lambda(k, 0) != 0.0) {
      active.push_back(i);
    }
  }
}

// Forward differences, at one ObjectiveFunction call per variable; J gets rows for active
// constraints only.
void CSqp::GetGradients(double f, const matrix& c, const matrix& x, const ActiveList& active, double h, matrix& g,
                        matrix& J) {
  const UInt32 n = m_nVariables;
  const UInt32 k = static_cast<UInt32>(active.size());
  g.Resize(n, 1);
  J.Resize(k, n);
  matrix probe(x);
  matrix probeC(1, NumberOfConstraints());
  double* xp = probe.GetRow(0);
  const double* cx = c.GetRow(0);
  const double* cp = probeC.GetRow(0);
  for (UInt32 i = 0; i < n; ++i) {
    const double xi = x(i, 0);
    // With h = 1e-8 and a spine's tolerance of 0.0001, the relative step would need |xi| near
    // 10000, so angles in practice move by h.
    double delta = std::fabs(xi * h);
    // Relative step, absolute when small; a zero step (x_i = 0 with tolerance 0) would divide by 0.
    if (m_dTolerance > delta || delta == 0.0) delta = h;
    xp[i] = xi + delta;
    double fp = 0.0;
    ObjectiveFunction(fp, probeC.GetRow(0), xp);
    xp[i] = xi;
    g(i, 0) = (fp - f) / delta;
    for (UInt32 j = 0; j < k; ++j) J(j, i) = (cp[active[j]] - cx[active[j]]) / delta;
  }
}

void CSqp::Get_b(const matrix& g, const matrix& c, const ActiveList& active, matrix& b) const {
  const UInt32 n = m_nVariables;
  b.Resize(n + static_cast<UInt32>(active.size()), 1);
  for (UInt32 i = 0; i < n; ++i) b(i, 0) = -g(i, 0);
  for (UInt32 j = 0; j < active.size(); ++j) b(n + j, 0) = -c(0, active[j]);
}

void CSqp::Get_L_grad(const matrix& x, const matrix& lambda, const ActiveList& active, matrix& gradL) {
  double f = 0.0;
  matrix c, J, Jt;
  GetLagrangeVariables(x, active, f, c, gradL, J, Jt);
  if (lambda.NumberOfRows() > 0) gradL += Jt * lambda;
}

double CSqp::Penalty(const matrix& x, const matrix& mu) {
  double f = 0.0;
  matrix c(1, NumberOfConstraints());
  ObjectiveFunction(f, c.GetRow(0), x.GetRow(0));
  double P = f;
  for (UInt32 i = 0; i < NumberOfConstraints(); ++i) {
    const double ci = c(0, i);
    // A NaN fails every comparison; adding it makes P NaN, which Get_x1 rejects.
    if (i < m_nEqualities || ci >= 0.0 || std::isnan(ci)) P += mu(i, 0) * std::fabs(ci);
  }
  return P;
}

void CSqp::InitializePenaltyParameter(matrix& mu) const { mu.Zero(); }

void CSqp::UpdatePenaltyParameter(matrix& mu, const matrix& lambda, const ActiveList& active) const {
  for (UInt32 i = 0; i < active.size(); ++i) {
    const double l = std::fabs(lambda(i, 0));
    double& m = mu(active[i], 0);
    // Rises at once but falls only halfway, never below |lambda|: m = 4 becomes 6 for l = 6, and 3
    // for l = 2.
    m = std::max(l, (m + l) / 2.0);
  }
}

// Tries the full step, then 1/3, 1/9 and so on, each from x, until the penalty is no higher than
// at the start.
bool CSqp::Get_x1(const matrix& x, const matrix& d, const matrix& mu, matrix& x1) {
  const double P0 = Penalty(x, mu);
  if (!std::isfinite(P0)) return false;
  double alpha = 1.0;
  for (int trial = 0; trial < kMaxLineSearchTrials; ++trial) {
    x1 = x;
    for (UInt32 i = 0; i < m_nVariables; ++i) x1(i, 0) += alpha * d(i, 0);
    const double P = Penalty(x1, mu);
    if (std::isfinite(P) && !(P > P0)) return true;
    alpha /= 3.0;
  }
  return false;
}

bool CSqp::IsSolutionSatisfied(const matrix& x, const matrix& lambda, const ActiveList& active) {
  double f = 0.0;
  matrix c, g, J, Jt;
  GetLagrangeVariables(x, active, f, c, g, J, Jt);
  if (!active.empty() && lambda.NumberOfRows() > 0) g += Jt * lambda;
  double sum = 0.0;
  for (UInt32 a : active) sum += c(0, a) * c(0, a);
  for (UInt32 j = 0; j < m_nVariables; ++j) sum += g(j, 0) * g(j, 0);
  // Combines the Lagrangian gradient and the active constraints' residuals; a NaN sum or a
  // tolerance of 0 never passes.
  return m_dTolerance > std::sqrt(sum);
}

void CSqp::UpdateHessian(matrix& B, const matrix& x0, const matrix& x1, const matrix& lambda,
                         const ActiveList& active) {
  const UInt32 n = m_nVariables;
  matrix s(x1);
  s -= x0;
  matrix y, gradL0;
  Get_L_grad(x1, lambda, active, y);
  // The same multipliers serve both points, so y measures only the effect of moving x.
  Get_L_grad(x0, lambda, active, gradL0);
  y -= gradL0;

  matrix st;
  s.GetTranspose(st);
  const matrix Bs = B * s;
  const double sy = (st * y)(0, 0);
  const double sBs = (st * Bs)(0, 0);
  if (!(sBs > 0.0)) return;  // no step: nothing to learn, and the update would divide by 0
  // Damping keeps rs at 0.2 sBs or more, so B stays positive definite. With sBs = 1 and sy = -1,
  // theta is 0.4 and rs = -0.4 + 0.6 = 0.2.
  const double theta = sy >= 0.2 * sBs ? 1.0 : 0.8 * sBs / (sBs - sy);
  matrix r = theta * y;
  r += (1.0 - theta) * Bs;
  const double rs = (st * r)(0, 0);

  matrix next(B);
  for (UInt32 i = 0; i < n; ++i)
    for (UInt32 j = 0; j < n; ++j) next(i, j) = B(i, j) + r(i, 0) * r(j, 0) / rs - Bs(i, 0) * Bs(j, 0) / sBs;
  // One non-finite entry discards the whole update and keeps the old B.
  for (UInt32 i = 0; i < n; ++i)
    for (UInt32 j = 0; j < n; ++j)
      if (!std::isfinite(next(i, j))) return;
  B = next;
}
