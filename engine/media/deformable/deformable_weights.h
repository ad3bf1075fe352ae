// The weights grid of the deformable media: for a point of the unit brush square [-1, 1]^2, five weights
// of the five solved spines (at the corners p0 = (-1, -1), p1 = (-1, 1), p2 = (1, 1), p3 = (1, -1) and the
// centre p4 = (0, 0)). The table holds, for each node q = (i / 10 - 1, j / 10 - 1), the weights that
// minimise sum w_k^2 |p_k - q|^2 under sum w_k = 1 and sum w_k p_k = q: the nearest spines weigh most and
// the blend reproduces the node. The table is computed from that rule when the program is compiled.
#pragma once

#include <array>

#include "engine/foundation/types.h"
#include "engine/media/deformable/sqp_optimizer.h"

class CWeightsGrid : public CSqp {
 public:
  static constexpr int kPoints = 5;
  static constexpr int kHalfSize = 10;
  static constexpr int kNodes = 2 * kHalfSize;
  // W[i][j][k]: weight of spine k at node (i / 10 - 1, j / 10 - 1).
  using WeightsTable = std::array<std::array<std::array<double, kPoints>, kNodes>, kNodes>;

  // The five points (z 0, w 1) and the query (0, 0, 0, 1).
  CWeightsGrid();
  ~CWeightsGrid() override;

  // Nothing to do: the table is compiled in.
  void FastInitialize();
  // The 5 weights of (x, y), bilinear between the four nodes around it. Node indices are clamped to the
  // table (points at or beyond the upper edge read the last nodes); the fractions are not, so points
  // below -1 extrapolate from the first two nodes.
  void GetWeights(double x, double y, double* w) const;
  // f = sum over the points of w_k^2 |p_k - q|^2 (x, y, z); c[0] = sum w_k - 1;
  // c[1] = |sum w_k p_k - q|^2, with p_k = m_dPoints[k] and q = m_dQuery.
  void ObjectiveFunction(double& f, double* c, const double* w) override;

  SInt32 m_nPoints;
  SInt32 m_nHalfSize;
  double m_dQuery[4];
  double m_dPoints[kPoints][4];

  static const WeightsTable m_dWeights;
};

// The weights problem of `count` points (x, y, z at each points[k]) and a query point: f, c[0] and c[1]
// as CWeightsGrid::ObjectiveFunction gives them.
void BlendObjective(int count, const double* const* points, const double* query, const double* w, double& f,
                    double* c);

// Built by static initialisation; lives as long as the program.
extern CWeightsGrid glbDeformableMedia;

// Engine start-up: glbDeformableMedia.FastInitialize().
void InitDeformableMediaWeights();
