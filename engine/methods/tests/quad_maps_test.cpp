/*
 * Checks the maps between triangles, quads and the unit square with small hand-computed figures,
 * and by mapping points there and back. A quad is eight doubles, x and y of each corner in order
 * around its edge; a 3x3 matrix acts on row vectors, so its translation sits in elements 6 and 7.
 * The quad maps work in two stages: a setup call turns corners into a matrix or into eight
 * bilinear coefficients, and a mapping call then applies these to a point. Input without a usable
 * solution must give the identity or the unchanged point, and the tests cover this beside the
 * regular cases.
 */
#include "engine/brush/clone/quad_maps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The length of the list decides how many elements are read, so the same helper serves
// nine-element matrices and eight bilinear coefficients. Tolerance 0 asks for exact equality,
// under which -0.0 still equals 0.0 but a NaN fails.
void ExpectMatrix(const double* M, std::initializer_list<double> expected, double tolerance = 0.0) {
  int i = 0;
  for (double e : expected) {
    if (tolerance == 0.0)
      EXPECT_EQ(M[i], e) << "element " << i;
    else
      EXPECT_NEAR(M[i], e, tolerance) << "element " << i;
    ++i;
  }
}

bool AllFinite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

TEST(QuadMaps, MatrixProductIsRowTimesColumnAndMayOverwriteAnOperand) {
  // Row 0 of A·B: [1·2 + 2·1 + 0·0, 1·0 + 2·3 + 0·0, 0] = [4, 6, 0]; row 1: [1, 3, 0]; row 2:
  // [3·2 + 4·1, 4·3, 1] = [10, 12, 1].
  double A[9] = {1, 2, 0, 0, 1, 0, 3, 4, 1};
  const double B[9] = {2, 0, 0, 1, 3, 0, 0, 0, 1};
  double C[9];
  mat_mul3(C, A, B);
  ExpectMatrix(C, {4, 6, 0, 1, 3, 0, 10, 12, 1});
  mat_mul3(A, A, B);
  ExpectMatrix(A, {4, 6, 0, 1, 3, 0, 10, 12, 1});
}

TEST(QuadMaps, AffineMapTakesTheTriangleOntoTheOther) {
  // (0,0)→(10,20), (1,0)→(12,20), (0,1)→(10,23): u = 2x + 10, v = 3y + 20.
  double M[9];
  find_affine_map(0, 0, 1, 0, 0, 1, 10, 20, 12, 20, 10, 23, M);
  ExpectMatrix(M, {2, 0, 0, 0, 3, 0, 10, 20, 1});
  // A general triangle: every corner lands on its partner.
  const double t[6] = {3, -2, 17, 5, -4, 11}, u[6] = {0, 1, 40, -7, 9, 30};
  find_affine_map(t[0], t[1], t[2], t[3], t[4], t[5], u[0], u[1], u[2], u[3], u[4], u[5], M);
  // Each corner goes through as a row vector, u = x·M[0] + y·M[3] + M[6]. These corners give
  // fractions that doubles cannot hold exactly, hence the tolerance.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(t[2 * i] * M[0] + t[2 * i + 1] * M[3] + M[6], u[2 * i], 1e-9);
    EXPECT_NEAR(t[2 * i] * M[1] + t[2 * i + 1] * M[4] + M[7], u[2 * i + 1], 1e-9);
  }
}

TEST(QuadMaps, TriangleWithoutAreaGivesTheIdentityNeverInfinity) {
  struct Case {
    const char* name;
    double x[6];
  } cases[] = {
      {"collinear", {0, 0, 1, 1, 2, 2}},
      {"coincident", {5, 5, 5, 5, 5, 5}},
      {"two equal", {1, 2, 1, 2, 7, 3}},
  };
  for (const Case& c : cases) {
    // Prefilled with 9 so that a matrix the call left unwritten cannot pass for the identity.
    double M[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    find_affine_map(c.x[0], c.x[1], c.x[2], c.x[3], c.x[4], c.x[5], 0, 0, 10, 0, 0, 10, M);
    EXPECT_TRUE(AllFinite(M, 9)) << c.name;
    ExpectMatrix(M, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  }
}

TEST(QuadMaps, AffineEvaluationTruncatesAndTheShortFormClamps) {
  // u = 2x + 3, v = 0.5y - 1 (pixels); lxf works on 16.16 points with the offsets scaled by 65536.
  const double L[6] = {2, 0, 0, 0.5, 3, -1};
  // In 16.16, 0x18000 is 1.5 and 0x40000 is 4, so the results 6 and 1 appear as 0x60000 and
  // 0x10000.
  EXPECT_EQ(lxf_x(0x18000, 0x40000, L), 0x60000);  // 2·1.5 + 3 = 6
  EXPECT_EQ(lxf_y(0x18000, 0x40000, L), 0x10000);  // 0.5·4 - 1 = 1
  EXPECT_EQ(lxf_y(-3, 0, L), -65536);              // -3·0 + 0·0.5 - 1·65536
  const double half[6] = {0.5, 0, 0, 0.5, 0, 0};
  // The negative input tells truncation from floor, which would give -1; the next one, 3·0.5 = 1.5
  // → 1, tells it from rounding to nearest.
  EXPECT_EQ(lxf_x(-1, 0, half), 0) << "-0.5 truncates toward zero";
  EXPECT_EQ(lxf_x(3, 0, half), 1);

  struct Case {
    double l4, l5;
    SInt16 h, v;
  } cases[] = {
      {39990.7, -13.7, 32767, -3},      // 40000.7 clamps; -3.7 truncates to -3
      {-40010.0, 32757.0, -32768, 32767},  // -40000 clamps; 32767 exactly stays
      {-10.5, 0.25, 0, 10},             // -0.5 → 0; 10.25 → 10
  };
  for (const Case& c : cases) {
    // With unit scale each result is 10 plus the offset, here in whole units and not scaled by
    // 65536. The clamp has to come before the narrowing, since converting an out-of-range double
    // to a 16-bit integer is undefined in C++.
    const double M[6] = {1, 0, 0, 1, c.l4, c.l5};
    EXPECT_EQ(lxf_x_short(10, 10, M), c.h) << c.l4;
    EXPECT_EQ(lxf_y_short(10, 10, M), c.v) << c.l5;
  }
}

TEST(QuadMaps, BilinearCoefficientsOfTheUnitSquareAreTheIdentity) {
  const double Q[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  double C[8];
  // The coefficients are a0..a3 for x, then b0..b3 for y, with x = a0 + a1·s + a2·t + a3·s·t and y
  // built alike from b.
  setup_bilinear_quad_mapping(Q, C);
  ExpectMatrix(C, {0, 1, 0, 0, 0, 0, 1, 0});
  // The last point lies outside the square and must still come back as it is: neither direction
  // clamps.
  const double points[][2] = {{0.3, 0.7}, {0, 0}, {1, 1}, {-2.5, 4}};
  for (const auto& p : points) {
    double out[2];
    map_bilinear_quad_to_square(p, out, C, 0);
    EXPECT_DOUBLE_EQ(out[0], p[0]);
    EXPECT_DOUBLE_EQ(out[1], p[1]);
    map_bilinear_square_to_quad(p, out, C);
    EXPECT_DOUBLE_EQ(out[0], p[0]);
    EXPECT_DOUBLE_EQ(out[1], p[1]);
  }
}

TEST(QuadMaps, ParallelogramTakesTheLinearRoot) {
  // (0,0), (2,0), (3,1), (1,1): a = (0, 2, 1, 0), b = (0, 0, 1, 0), so A = 0. For (1.5, 0.5): B = 2·1 = 2,
  // K = -2·0.5 = -1, t = -K/B = 0.5, s = (1.5 - 1·0.5)/2 = 0.5.
  const double Q[8] = {0, 0, 2, 0, 3, 1, 1, 1};
  double C[8];
  setup_bilinear_quad_mapping(Q, C);
  ExpectMatrix(C, {0, 2, 1, 0, 0, 0, 1, 0});
  const double p[2] = {1.5, 0.5};
  double st[2];
  // A parallelogram has no s·t term, and the usual quadratic formula would divide by 2A = 0 here.
  map_bilinear_quad_to_square(p, st, C, 0);
  EXPECT_DOUBLE_EQ(st[0], 0.5);
  EXPECT_DOUBLE_EQ(st[1], 0.5);
}

TEST(QuadMaps, InverseBilinearUndoesTheForwardMapInEitherOrientation) {
  const double quads[][8] = {
      {0, 0, 4, 0, 3, 3, 0, 2},        // corners in the unit square's order: positive area
      {0, 0, 0, 2, 3, 3, 4, 0},        // the same quad listed the other way round
      {10, 5, 30, 8, 27, 26, 12, 20},  // a general convex quad
  };
  const double squares[][2] = {{0.25, 0.6}, {0.9, 0.1}, {0.5, 0.5}, {0.05, 0.95}};
  for (const auto& Q : quads) {
    double C[8];
    setup_bilinear_quad_mapping(Q, C);
    // Inverting a bilinear map means solving a quadratic with two roots, so the orientation must
    // be taken from the same corners as C. Only the second quad, with signed area -9, gives 1.
    const SInt32 ccw = is_bilinear_ccw(Q) ? 1 : 0;
    for (const auto& st : squares) {
      double p[2], back[2];
      // For the first quad and (0.5, 0.5) this is the mean of the corners, (1.75, 1.25).
      map_bilinear_square_to_quad(st, p, C);
      map_bilinear_quad_to_square(p, back, C, ccw);
      EXPECT_NEAR(back[0], st[0], 1e-9) << Q[2] << " ccw " << ccw;
      EXPECT_NEAR(back[1], st[1], 1e-9) << Q[2] << " ccw " << ccw;
    }
  }
}

TEST(QuadMaps, InverseBilinearWithAZeroDivisorReturnsTheInputPoint) {
  // Corners 0 and 1 coincide: a = (0, 0, 0, 1), b = (0, 0, 1, 0). At (0, 0) the quadratic gives t = 0 and
  // s = 0 / (a1 + a3·0) = 0/0; the point comes back unchanged instead of NaN.
  const double Q[8] = {0, 0, 0, 0, 1, 1, 0, 1};
  double C[8];
  setup_bilinear_quad_mapping(Q, C);
  const double p[2] = {0, 0};
  double out[2] = {7, 7};
  for (SInt32 ccw : {0, 1}) {
    map_bilinear_quad_to_square(p, out, C, ccw);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
  }
  // Every coefficient zero: neither A nor B is usable, the point is returned.
  const double zero[8] = {};
  // Differs from the zeros the calls above left in `out`, so 3 and 4 can only come from this call.
  const double q[2] = {3, 4};
  map_bilinear_quad_to_square(q, out, zero, 0);
  EXPECT_EQ(out[0], 3.0);
  EXPECT_EQ(out[1], 4.0);
}

TEST(QuadMaps, PerspectiveSquareToQuadOfTheUnitSquareIsTheIdentity) {
  const double Q[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  double M[9];
  setup_perspective_square_to_quad_mapping(Q, M);
  ExpectMatrix(M, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  setup_perspective_quad_to_square_mapping(Q, M);
  // The exact comparison also fixes the scale: a multiple of the matrix would map every point
  // alike, but element 8 must be 1.
  ExpectMatrix(M, {1, 0, 0, 0, 1, 0, 0, 0, 1});
}

TEST(QuadMaps, PerspectiveMapsTheSquareCornersOntoTheQuadAndBack) {
  // x0 - x1 + x2 - x3 = -2, so this is no parallelogram: the map is not affine, and the division
  // by w really matters.
  const double Q[8] = {0, 0, 4, 0, 3, 3, 1, 2};
  const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  double S2Q[9], Q2S[9];
  setup_perspective_square_to_quad_mapping(Q, S2Q);
  setup_perspective_quad_to_square_mapping(Q, Q2S);
  for (int i = 0; i < 4; ++i) {
    double p[2], back[2];
    map_3x3_norm(corners[i], p, S2Q);
    EXPECT_NEAR(p[0], Q[2 * i], 1e-12) << "corner " << i;
    EXPECT_NEAR(p[1], Q[2 * i + 1], 1e-12) << "corner " << i;
    map_3x3_norm(p, back, Q2S);
    EXPECT_NEAR(back[0], corners[i][0], 1e-12) << "corner " << i;
    EXPECT_NEAR(back[1], corners[i][1], 1e-12) << "corner " << i;
  }
}

TEST(QuadMaps, DegenerateQuadAndZeroWeightLeaveThePoint) {
  // Corners 1, 2 and 3 on one line: den = dx1·dy2 - dx2·dy1 = 0 → identity.
  const double Q[8] = {0, 0, 1, 0, 2, 0, 3, 0};
  double M[9];
  setup_perspective_square_to_quad_mapping(Q, M);
  ExpectMatrix(M, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  // w = 0·x + 0·y + 0: the input comes back.
  const double flat[9] = {2, 0, 0, 0, 2, 0, 5, 5, 0};
  // The undivided sums would be 2·1.25 + 5 = 7.5 and 2·(-3) + 5 = -1, so merely skipping the
  // division would not pass.
  const double p[2] = {1.25, -3};
  double out[2];
  map_3x3_norm(p, out, flat);
  EXPECT_EQ(out[0], 1.25);
  EXPECT_EQ(out[1], -3.0);
}

TEST(QuadMaps, WrapBringsEachCoordinateIntoTheUnitInterval) {
  struct Case {
    double in[2], out[2];
  } cases[] = {
      {{-0.25, 1.5}, {0.75, 0.5}},
      {{0, 1}, {0, 0}},
      {{3.125, -7.5}, {0.125, 0.5}},
  };
  // The interval is half open, so 1 becomes 0. Negative values wrap upwards, -7.5 - (-8) = 0.5,
  // where a plain remainder would stay negative. All the inputs are exact in binary, which allows
  // EXPECT_EQ.
  for (const Case& c : cases) {
    double p[2] = {c.in[0], c.in[1]};
    wrap_double_point_to_unit(p);
    EXPECT_EQ(p[0], c.out[0]);
    EXPECT_EQ(p[1], c.out[1]);
  }
}

TEST(QuadMaps, QuadToQuadMapsCornerToCornerAndTheWrapFormsTile) {
  // From the square (0,0)-(2,2) to (10,10)-(14,10)-(14,14)-(10,14): x' = 10 + 2x.
  const double from[8] = {0, 0, 2, 0, 2, 2, 0, 2};
  const double to[8] = {10, 10, 14, 10, 14, 14, 10, 14};
  double M1[9], M2[9], C1[8], C2[8];
  setup_perspective_quad_to_square_mapping(from, M1);
  setup_perspective_square_to_quad_mapping(to, M2);
  // Both coefficient sets come from the same setup call, as they describe square to quad; the
  // mapping call inverts the first one itself. The perspective pair needs a separate matrix for
  // each direction.
  setup_bilinear_quad_mapping(from, C1);
  setup_bilinear_quad_mapping(to, C2);
  struct Case {
    double in[2], plain[2], wrapped[2];
  } cases[] = {
      {{1, 0.5}, {12, 11}, {12, 11}},
      {{3, -1}, {16, 8}, {12, 12}},  // square point (1.5, -0.5) wraps to (0.5, 0.5)
  };
  for (const Case& c : cases) {
    double p[2] = {c.in[0], c.in[1]};
    // Input and output are the same array here, so the map must also work in place.
    perspective_quad_map(M1, M2, p, p);
    EXPECT_NEAR(p[0], c.plain[0], 1e-12);
    EXPECT_NEAR(p[1], c.plain[1], 1e-12);
    double q[2];
    // The wrap happens in the unit square, between the two maps: (0.5, 0.5) lands on 10 + 4·0.5 =
    // 12, while the plain form carries on outside the target to 10 + 2·3 = 16.
    perspective_quad_wrap_map(M1, M2, c.in, q);
    EXPECT_NEAR(q[0], c.wrapped[0], 1e-12);
    EXPECT_NEAR(q[1], c.wrapped[1], 1e-12);
    bilinear_quad_map(C1, C2, c.in, q, 0);
    EXPECT_NEAR(q[0], c.plain[0], 1e-12);
    EXPECT_NEAR(q[1], c.plain[1], 1e-12);
    bilinear_quad_wrap_map(C1, C2, c.in, q, 0);
    EXPECT_NEAR(q[0], c.wrapped[0], 1e-12);
    EXPECT_NEAR(q[1], c.wrapped[1], 1e-12);
  }
}

TEST(QuadMaps, PolygonCentroidAndOrientation) {
  double cx = -1, cy = -1, area = -1;
  const double two[4] = {0, 0, 1, 1};
  // The result is a status: 1 for too few points, 2 for no area, 0 for success. The -1 values set
  // above show which outputs a failing call leaves alone.
  EXPECT_EQ(poly_centroid(two, 2, &cx, &cy, &area), 1);
  EXPECT_EQ(area, -1) << "nothing written";

  const double line[8] = {0, 0, 1, 1, 2, 2, 3, 3};
  // Has to run before the successful calls below, which overwrite the -1 in cx. Unlike status 1,
  // this one does write the area.
  EXPECT_EQ(poly_centroid(line, 4, &cx, &cy, &area), 2);
  EXPECT_EQ(area, 0);
  EXPECT_EQ(cx, -1) << "no centroid without area";

  // Unit square: crosses 0, 0, 1, 1 → A = 2, area 1; Sx = (1+1)·1 + (0+1)·1 = 3 → cx = 3 / 6.
  const double square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  EXPECT_EQ(poly_centroid(square, 4, &cx, &cy, &area), 0);
  EXPECT_EQ(area, 1);
  EXPECT_EQ(cx, 0.5);
  EXPECT_EQ(cy, 0.5);

  // Right triangle (0,0), (4,0), (0,3): area 6, centroid (4/3, 1).
  const double tri[6] = {0, 0, 4, 0, 0, 3};
  // Crosses 0, 12, 0 → A = 12, area 6; Sx = (4 + 0)·12 = 48 → cx = 48 / 36, Sy = (0 + 3)·12 = 36 →
  // cy = 36 / 36.
  EXPECT_EQ(poly_centroid(tri, 3, &cx, &cy, &area), 0);
  EXPECT_EQ(area, 6);
  EXPECT_DOUBLE_EQ(cx, 4.0 / 3);
  EXPECT_DOUBLE_EQ(cy, 1);

  const double reversed[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  EXPECT_FALSE(is_bilinear_ccw(square));
  // Crosses 0, -1, -1, 0 give a negative area, and that is what the predicate reports as true.
  EXPECT_TRUE(is_bilinear_ccw(reversed));
  EXPECT_FALSE(is_bilinear_ccw(line)) << "no area: not reversed";
}

}  // namespace
