/*
 * Computes the coefficients of affine, bilinear and perspective maps and applies them to points.
 * The functions share no state: a setup function fills an array that the caller keeps and hands
 * back for each point. A quad-to-quad map chains two steps, first from the first quad to the unit
 * square and then from the square to the second quad, and the wrap forms tile between the two.
 * Setup and mapping must use the same kind of coefficients, since a bilinear set and a perspective
 * matrix are both bare arrays of doubles.
 */
#include "engine/brush/clone/quad_maps.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/toolbox/numeric_conversion.h"

namespace {

constexpr double kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

void set_identity3(double* M) { std::copy(kIdentity3, kIdentity3 + 9, M); }

bool all_finite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// v clamped to a 16-bit pixel coordinate, then truncated toward zero.
SInt16 clamp_short(double z) {
  if (z < -32768.0) return -32768;
  if (z > 32767.0) return 32767;
  // NaN fails both comparisons above, and converting it to an integer would be undefined.
  if (std::isnan(z)) return 0;
  return static_cast<SInt16>(z);
}

}  // namespace

void mat_mul3(double* C, const double* A, const double* B) {
  // The product is built in t because C may be A or B; writing directly would feed finished
  // entries back into later sums.
  double t[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += A[3 * i + k] * B[3 * k + j];
      t[3 * i + j] = sum;
    }
  std::copy(t, t + 9, C);
}

void mat_find_affine_map(const double* X, const double* U, double* M) {
  const double x0 = X[0], y0 = X[1], x1 = X[3], y1 = X[4], x2 = X[6], y2 = X[7];
  // Row vectors make the equation X·M = U, hence the inverse stands on the left of U. These are
  // the cofactors of X with its third column fixed at 1.
  const double adj[9] = {y1 - y2,           y2 - y0,           y0 - y1,            //
                         x2 - x1,           x0 - x2,           x1 - x0,            //
                         x1 * y2 - x2 * y1, x2 * y0 - x0 * y2, x0 * y1 - x1 * y0};
  // This is twice the signed area of the first triangle: (0, 0), (1, 0), (0, 1) gives 1.
  const double det = (y1 - y2) * x0 - (x1 - x2) * y0 + (x1 * y2 - x2 * y1);
  // A triangle with no area has no inverse: keep the identity rather than infinities.
  if (det == 0.0) {
    set_identity3(M);
    return;
  }
  double result[9];
  mat_mul3(result, adj, U);
  const double scale = 1.0 / det;
  for (double& v : result) v *= scale;
  // A determinant that is tiny but not zero passes the test above and can still overflow the
  // scaled entries. M is written only after this check, so it receives either a full result or the
  // identity.
  if (!all_finite(result, 9)) {
    set_identity3(M);
    return;
  }
  std::copy(result, result + 9, M);
}

void find_affine_map(double x0, double y0, double x1, double y1, double x2, double y2, double p0, double q0,
                     double p1, double q1, double p2, double q2, double* M) {
  const double X[9] = {x0, y0, 1, x1, y1, 1, x2, y2, 1};
  const double U[9] = {p0, q0, 1, p1, q1, 1, p2, q2, 1};
  mat_find_affine_map(X, U, M);
}

SInt32 lxf_x(SInt32 x, SInt32 y, const double* L) {
  // The point is already 16.16 but the translation is in pixels, so only L[4] is scaled. With L[0]
  // = 0.5, L[2] = 0 and L[4] = 3, x = 131072 (2.0) gives 65536 + 196608 = 262144, which is 4.0.
  return toolbox_detail::TruncToInt32(static_cast<double>(x) * L[0] + static_cast<double>(y) * L[2] + L[4] * 65536.0);
}

SInt32 lxf_y(SInt32 x, SInt32 y, const double* L) {
  return toolbox_detail::TruncToInt32(static_cast<double>(x) * L[1] + static_cast<double>(y) * L[3] + L[5] * 65536.0);
}

SInt16 lxf_x_short(SInt16 x, SInt16 y, const double* L) {
  return clamp_short(static_cast<double>(x) * L[0] + static_cast<double>(y) * L[2] + L[4]);
}

SInt16 lxf_y_short(SInt16 x, SInt16 y, const double* L) {
  return clamp_short(static_cast<double>(x) * L[1] + static_cast<double>(y) * L[3] + L[5]);
}

void setup_bilinear_quad_mapping(const double* Q, double* C) {
  // Each axis is solved on its own from the four corners. Corner values 0, 4, 6, 1 give k = 0, 4,
  // 1, 1, and at s = t = 1 these add up to 6, the third corner. A parallelogram makes k[3] zero.
  for (int axis = 0; axis < 2; ++axis) {
    const double c0 = Q[axis], c1 = Q[2 + axis], c2 = Q[4 + axis], c3 = Q[6 + axis];
    double* k = C + 4 * axis;
    k[0] = c0;
    k[1] = c1 - c0;
    k[2] = c3 - c0;
    k[3] = ((c2 - c3) - c1) + c0;
  }
}

void map_bilinear_square_to_quad(const double* st, double* out, const double* C) {
  const double s = st[0], t = st[1];
  const double x = ((C[0] + C[1] * s) + C[2] * t) + (C[3] * s) * t;
  const double y = ((C[4] + C[5] * s) + C[6] * t) + (C[7] * s) * t;
  out[0] = x;
  out[1] = y;
}

void map_bilinear_quad_to_square(const double* p, double* out, const double* C, SInt32 ccw) {
  const double a0 = C[0], a1 = C[1], a2 = C[2], a3 = C[3];
  const double b0 = C[4], b1 = C[5], b2 = C[6], b3 = C[7];
  const double x = p[0], y = p[1];
  const double dx = x - a0, dy = y - b0;
  // Solving the x equation for s and putting it into the y equation leaves A·t² + B·t + K = 0, so
  // t is found first and s follows from it.
  const double A = a3 * b2 - a2 * b3;
  const double B = b3 * dx - a3 * dy + a1 * b2 - a2 * b1;
  const double K = b1 * dx - a1 * dy;
  double t;
  if (std::fabs(A) > kQuadMapEpsilon) {
    // The absolute value keeps the square root real where the discriminant is negative.
    const double r = std::sqrt(std::fabs(B * B - 4 * A * K));
    // As A shrinks with B positive, r - B leads to the linear root -K / B while the other root
    // runs off to infinity; a negative B swaps the two. The orientation flag therefore has to
    // belong to the quad that C describes.
    t = ccw ? (-B - r) / (2 * A) : (r - B) / (2 * A);
  } else if (std::fabs(B) > kQuadMapEpsilon) {
    // With A near zero the equation is linear. For a 10 by 20 rectangle at the origin and the
    // point (5, 5), B = 200 and K = -50 give t = 0.25, and s is then 0.5.
    t = -K / B;
  } else {
    out[0] = x;
    out[1] = y;
    return;
  }
  // A zero divisor (or overflow) leaves the point where it is instead of making it infinite.
  const double s = (dx - a2 * t) / (a1 + a3 * t);
  if (!std::isfinite(s) || !std::isfinite(t)) {
    out[0] = x;
    out[1] = y;
    return;
  }
  out[0] = s;
  out[1] = t;
}

void setup_perspective_square_to_quad_mapping(const double* Q, double* M) {
  const double x0 = Q[0], y0 = Q[1], x1 = Q[2], y1 = Q[3], x2 = Q[4], y2 = Q[5], x3 = Q[6], y3 = Q[7];
  const double dx1 = x1 - x2, dx2 = x3 - x2, sx = x0 - x1 + x2 - x3;
  const double dy1 = y1 - y2, dy2 = y3 - y2, sy = y0 - y1 + y2 - y3;
  const double den = dx1 * dy2 - dx2 * dy1;
  // Both g and h divide by den, which vanishes when corners 1, 2 and 3 lie on one line.
  if (std::fabs(den) <= kQuadMapEpsilon) {
    set_identity3(M);
    return;
  }
  // g and h carry the perspective. For a parallelogram sx and sy are zero, so both vanish and the
  // map is affine.
  const double g = (sx * dy2 - dx2 * sy) / den;
  const double h = (dx1 * sy - sx * dy1) / den;
  const double result[9] = {x1 - x0 + g * x1, y1 - y0 + g * y1, g,  //
                            x3 - x0 + h * x3, y3 - y0 + h * y3, h,  //
                            x0,               y0,               1};
  if (!all_finite(result, 9)) {
    set_identity3(M);
    return;
  }
  std::copy(result, result + 9, M);
}

void setup_perspective_quad_to_square_mapping(const double* Q, double* M) {
  double T[9];
  setup_perspective_square_to_quad_mapping(Q, T);
  // The adjugate avoids dividing by the determinant; the common factor cancels when map_3x3_norm
  // divides by w. If the setup fell back to the identity, its adjugate is the identity as well.
  M[0] = T[4] * T[8] - T[5] * T[7];
  M[1] = T[2] * T[7] - T[1] * T[8];
  M[2] = T[1] * T[5] - T[2] * T[4];
  M[3] = T[5] * T[6] - T[3] * T[8];
  M[4] = T[0] * T[8] - T[2] * T[6];
  M[5] = T[2] * T[3] - T[0] * T[5];
  M[6] = T[3] * T[7] - T[4] * T[6];
  M[7] = T[1] * T[6] - T[0] * T[7];
  M[8] = T[0] * T[4] - T[1] * T[3];
}

void map_3x3_norm(const double* p, double* out, const double* M) {
  // Copying the point first allows out to be the same array as p.
  const double x = p[0], y = p[1];
  const double xp = (M[0] * x + M[3] * y) + M[6];
  const double yp = (M[1] * x + M[4] * y) + M[7];
  const double w = (M[2] * x + M[5] * y) + M[8];
  // Points near the line where w is zero would be thrown towards infinity, so they stay where they
  // are.
  if (std::fabs(w) > kQuadMapEpsilon) {
    out[0] = xp / w;
    out[1] = yp / w;
  } else {
    out[0] = x;
    out[1] = y;
  }
}

void perspective_quad_map(const double* M1, const double* M2, const double* in, double* out) {
  double p[2];
  map_3x3_norm(in, p, M1);
  map_3x3_norm(p, out, M2);
}

void perspective_quad_wrap_map(const double* M1, const double* M2, const double* in, double* out) {
  double p[2];
  map_3x3_norm(in, p, M1);
  // Wrapping in the square rather than on the canvas makes the tiles follow the first quad's
  // sides: (1.25, -0.25) becomes (0.25, 0.75), the matching place in the second quad.
  wrap_double_point_to_unit(p);
  map_3x3_norm(p, out, M2);
}

void bilinear_quad_map(const double* C1, const double* C2, const double* in, double* out, SInt32 ccw) {
  double st[2];
  map_bilinear_quad_to_square(in, st, C1, ccw);
  map_bilinear_square_to_quad(st, out, C2);
}

void bilinear_quad_wrap_map(const double* C1, const double* C2, const double* in, double* out, SInt32 ccw) {
  double st[2];
  map_bilinear_quad_to_square(in, st, C1, ccw);
  wrap_double_point_to_unit(st);
  map_bilinear_square_to_quad(st, out, C2);
}

SInt16 poly_centroid(const double* P, SInt32 n, double* cx, double* cy, double* area) {
  if (n < 3) return 1;
  double A = 0.0, Sx = 0.0, Sy = 0.0;
  for (SInt32 i = 0; i < n; ++i) {
    // Each corner is paired with the one before it, and corner 0 with the last, which closes the
    // outline.
    const SInt32 j = i == 0 ? n - 1 : i - 1;
    const double xi = P[2 * i], yi = P[2 * i + 1], xj = P[2 * j], yj = P[2 * j + 1];
    // The cross products sum to twice the signed area, so the centroid divides by 3 * A. The unit
    // square in corner order sums to 2, giving area 1 and centroid (0.5, 0.5).
    const double cross = xj * yi - xi * yj;
    A += cross;
    Sx += (xi + xj) * cross;
    Sy += (yi + yj) * cross;
  }
  *area = A / 2;
  // Returning here keeps the centroid from being divided by zero.
  if (A == 0.0) return 2;
  *cx = Sx / (3 * A);
  *cy = Sy / (3 * A);
  return 0;
}

bool is_bilinear_ccw(const double* Q) {
  double cx, cy, area;
  // A quad with zero area counts as not reversed.
  if (poly_centroid(Q, 4, &cx, &cy, &area) != 0) return false;
  return area < 0;
}

void wrap_double_point_to_unit(double* p) {
  for (int i = 0; i < 2; ++i) {
    // floor rounds downwards, so negative values wrap upwards: -0.25 - (-1) is 0.75.
    double c = p[i] - std::floor(p[i]);
    if (c < 0) c += 1.0;
    p[i] = c;
  }
}
