#include "engine/media/deformable/deformable_weights.h"

#include <cmath>

namespace {

// The five solved spines in the unit brush square, in weight order.
constexpr double kSpinePoints[CWeightsGrid::kPoints][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}, {0, 0}};

constexpr double Magnitude(double v) { return v < 0.0 ? -v : v; }

// Solves the 3 x 3 system M v = b by elimination with partial pivoting (M is positive definite here).
constexpr void Solve3(double (&M)[3][3], double (&b)[3], double (&v)[3]) {
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 3; ++r)
      if (Magnitude(M[r][col]) > Magnitude(M[pivot][col])) pivot = r;
    for (int c = 0; c < 3; ++c) {
      const double t = M[col][c];
      M[col][c] = M[pivot][c];
      M[pivot][c] = t;
    }
    const double t = b[col];
    b[col] = b[pivot];
    b[pivot] = t;
    for (int r = col + 1; r < 3; ++r) {
      const double factor = M[r][col] / M[col][col];
      for (int c = col; c < 3; ++c) M[r][c] -= factor * M[col][c];
      b[r] -= factor * b[col];
    }
  }
  for (int r = 2; r >= 0; --r) {
    double sum = b[r];
    for (int c = r + 1; c < 3; ++c) sum -= M[r][c] * v[c];
    v[r] = sum / M[r][r];
  }
}

// The weights of node q: minimise sum w_k^2 D_k (D_k = |p_k - q|^2) under sum w_k = 1 and sum w_k p_k = q.
// Stationarity makes 2 D_k w_k an affine function a_k . nu of the point (a_k = (1, p_kx, p_ky)), so
// w_k = a_k . nu / D_k with (sum_k a_k a_k^T / D_k) nu = (1, qx, qy). A node on a spine takes it whole.
constexpr std::array<double, CWeightsGrid::kPoints> NodeWeights(double qx, double qy) {
  std::array<double, CWeightsGrid::kPoints> w{};
  double D[CWeightsGrid::kPoints]{};
  for (int k = 0; k < CWeightsGrid::kPoints; ++k) {
    const double dx = kSpinePoints[k][0] - qx, dy = kSpinePoints[k][1] - qy;
    D[k] = dx * dx + dy * dy;
    if (D[k] == 0.0) {
      w[k] = 1.0;
      return w;
    }
  }
  double M[3][3]{}, b[3] = {1.0, qx, qy}, nu[3]{};
  for (int k = 0; k < CWeightsGrid::kPoints; ++k) {
    const double a[3] = {1.0, kSpinePoints[k][0], kSpinePoints[k][1]};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) M[r][c] += a[r] * a[c] / D[k];
  }
  Solve3(M, b, nu);
  for (int k = 0; k < CWeightsGrid::kPoints; ++k)
    w[k] = (nu[0] + nu[1] * kSpinePoints[k][0] + nu[2] * kSpinePoints[k][1]) / D[k];
  return w;
}

constexpr CWeightsGrid::WeightsTable MakeWeightsTable() {
  CWeightsGrid::WeightsTable table{};
  for (int i = 0; i < CWeightsGrid::kNodes; ++i)
    for (int j = 0; j < CWeightsGrid::kNodes; ++j)
      table[i][j] = NodeWeights(i / double{CWeightsGrid::kHalfSize} - 1.0, j / double{CWeightsGrid::kHalfSize} - 1.0);
  return table;
}

// floor(g) within the table's node indices; a value that is not a number reads node 0.
int NodeIndex(double g) {
  constexpr int kLast = CWeightsGrid::kNodes - 1;
  const double f = std::floor(g);
  if (!(f >= 0.0)) return 0;
  return f >= kLast ? kLast : static_cast<int>(f);
}

}  // namespace

constinit const CWeightsGrid::WeightsTable CWeightsGrid::m_dWeights = MakeWeightsTable();

CWeightsGrid glbDeformableMedia;

void BlendObjective(int count, const double* const* points, const double* query, const double* w, double& f,
                    double* c) {
  f = 0.0;
  double sum = 0.0;
  double blend[3] = {0.0, 0.0, 0.0};
  for (int k = 0; k < count; ++k) {
    double distance = 0.0;
    for (int a = 0; a < 3; ++a) {
      const double d = points[k][a] - query[a];
      distance += d * d;
      blend[a] += w[k] * points[k][a];
    }
    f += w[k] * w[k] * distance;
    sum += w[k];
  }
  c[0] = sum - 1.0;
  c[1] = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double d = blend[a] - query[a];
    c[1] += d * d;
  }
}

CWeightsGrid::CWeightsGrid() : m_nPoints(kPoints), m_nHalfSize(kHalfSize), m_dQuery{0.0, 0.0, 0.0, 1.0} {
  for (int k = 0; k < kPoints; ++k) {
    m_dPoints[k][0] = kSpinePoints[k][0];
    m_dPoints[k][1] = kSpinePoints[k][1];
    m_dPoints[k][2] = 0.0;
    m_dPoints[k][3] = 1.0;
  }
}

CWeightsGrid::~CWeightsGrid() = default;

void CWeightsGrid::FastInitialize() {}

void CWeightsGrid::GetWeights(double x, double y, double* w) const {
  constexpr int kLast = kNodes - 1;
  const double gx = (x + 1.0) * kHalfSize, gy = (y + 1.0) * kHalfSize;
  const int i = NodeIndex(gx), j = NodeIndex(gy);
  const int i1 = i + 1 > kLast ? kLast : i + 1, j1 = j + 1 > kLast ? kLast : j + 1;
  const double fx = gx - i, fy = gy - j;
  const auto& W = m_dWeights;
  for (int k = 0; k < kPoints; ++k)
    w[k] = (1 - fx) * (1 - fy) * W[i][j][k] + (1 - fx) * fy * W[i][j1][k] + fx * (1 - fy) * W[i1][j][k] +
           fx * fy * W[i1][j1][k];
}

void CWeightsGrid::ObjectiveFunction(double& f, double* c, const double* w) {
  const double* points[kPoints];
  const int count = m_nPoints < kPoints ? m_nPoints : kPoints;
  for (int k = 0; k < count; ++k) points[k] = m_dPoints[k];
  BlendObjective(count, points, m_dQuery, w, f, c);
}

void InitDeformableMediaWeights() { glbDeformableMedia.FastInitialize(); }
