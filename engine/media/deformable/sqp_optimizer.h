// A small sequential quadratic programming solver: minimise f(x) over n variables subject to
// c_i(x) = 0 for the equality constraints and c_i(x) <= 0 for the inequality constraints.
//
// Gradients are forward finite differences; the active set holds every equality constraint, every
// violated inequality and each previously active inequality whose multiplier is not zero. Each iteration
// solves the KKT system of a damped-BFGS Hessian of the Lagrangian by inversion, searches along the step
// with an L1 penalty merit (step divided by 3 per failed trial) and stops when the KKT residual falls
// below the tolerance. A derived class supplies the problem through `ObjectiveFunction`.
//
// The constraint vector c has the equality constraints first. Calls of `ObjectiveFunction` per iteration
// that does not stop the solve: four gradient evaluations of (1 + n) calls each (start, stopping test,
// two in the Hessian update), one for the merit at x and one per line-search trial.
#pragma once

#include <vector>

#include "engine/foundation/types.h"
#include "engine/media/deformable/dense_matrix.h"

class CSqp {
 public:
  // No variables, no constraints, 1000 iterations, tolerance 0.
  CSqp();
  virtual ~CSqp();

  // Writes f(x) into `f` and the m constraint values into `c`. x and c may point into the solver's
  // working storage: keep neither pointer.
  virtual void ObjectiveFunction(double& f, double* c, const double* x) = 0;

  void Initialize(UInt32 variables, UInt32 equalities, UInt32 inequalities, UInt32 maxIterations,
                  double tolerance);
  void Terminate();

  // Solves from the n values at x and writes the final iterate back into them. True when the stopping
  // test was met; false when the iteration limit was reached, the KKT system is singular, the merit at
  // the iterate is not a finite number, or no line-search trial within kMaxLineSearchTrials lowered the
  // merit (x is then the last accepted iterate).
  bool Sqp(double* x);

  // Line-search trials before the step is given up (the step is then about 3^-59 of the full one).
  static constexpr int kMaxLineSearchTrials = 60;
  // Forward-difference step, relative to |x_i|, absolute below the tolerance.
  static constexpr double kGradientStep = 1.0e-8;

  UInt32 m_nVariables;
  UInt32 m_nEqualities;
  UInt32 m_nInequalities;
  UInt32 m_nMaxIterations;
  double m_dTolerance;

 protected:
  using ActiveList = std::vector<UInt32>;

  UInt32 NumberOfConstraints() const { return m_nEqualities + m_nInequalities; }

  // f, c (1 x m), the gradient g (n x 1), the Jacobian J of the active constraints (k x n) and its
  // transpose at x. The updating form first rebuilds the active list from c and the previous multipliers.
  void GetLagrangeVariables(const matrix& x, const matrix& lambda, ActiveList& active, double& f, matrix& c,
                            matrix& g, matrix& J, matrix& Jt);
  void GetLagrangeVariables(const matrix& x, const ActiveList& active, double& f, matrix& c, matrix& g,
                            matrix& J, matrix& Jt);
  // Every equality, every violated inequality (c_i > 0), and a previously active inequality while its
  // multiplier is not zero; in increasing order. `lambda` holds one multiplier per entry of the previous
  // list, in its order.
  void GetValidConstraints(const matrix& c, const matrix& lambda, ActiveList& active) const;
  void GetGradients(double f, const matrix& c, const matrix& x, const ActiveList& active, double h, matrix& g,
                    matrix& J);
  // -(g, c of each active constraint), (n + k) x 1.
  void Get_b(const matrix& g, const matrix& c, const ActiveList& active, matrix& b) const;
  // g + J^T lambda at x, or g alone when lambda has no rows.
  void Get_L_grad(const matrix& x, const matrix& lambda, const ActiveList& active, matrix& gradL);
  // f + sum of mu_i |c_i| over equalities and over inequalities with c_i >= 0. A constraint that is not a
  // number makes the merit not a number too.
  double Penalty(const matrix& x, const matrix& mu);
  void InitializePenaltyParameter(matrix& mu) const;
  void UpdatePenaltyParameter(matrix& mu, const matrix& lambda, const ActiveList& active) const;
  // x1 = x + alpha d for the first alpha = 1, 1/3, 1/9 ... whose merit does not exceed the merit at x;
  // a trial with a merit that is not finite fails. False when the merit at x is not finite or no trial
  // within kMaxLineSearchTrials was accepted.
  bool Get_x1(const matrix& x, const matrix& d, const matrix& mu, matrix& x1);
  // tolerance > sqrt(sum over active c_a^2 + |g + J^T lambda|^2) at x.
  bool IsSolutionSatisfied(const matrix& x, const matrix& lambda, const ActiveList& active);
  // Powell-damped BFGS update of B from x0 to x1. B is left as it is when the step is zero (s^T B s not
  // above 0) or the update is not finite.
  void UpdateHessian(matrix& B, const matrix& x0, const matrix& x1, const matrix& lambda,
                     const ActiveList& active);
};
