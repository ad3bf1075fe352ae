// Plane geometry behind the clone maps: 3 x 3 matrix products, the affine map that takes one triangle onto
// another, affine maps held as six doubles, bilinear and perspective maps between the unit square and a
// quadrilateral (both ways), quad-to-quad maps through the unit square with optional wrap-around, and the
// signed area and centroid of a polygon.
//
// Conventions: all arithmetic is IEEE double. A 3 x 3 matrix is 9 doubles, row-major (m[r][c] at 3r + c),
// and points are row vectors, [x y 1]·M. A point is 2 doubles (x, y); a quad is 8 doubles, corners 0 to 3
// as (x, y) pairs in the order of the unit square's corners (0, 0), (1, 0), (1, 1), (0, 1). Bilinear
// coefficients are (a0, a1, a2, a3, b0, b1, b2, b3): x = a0 + a1·s + a2·t + a3·s·t, y likewise with b.
// An affine map in six doubles (l0 .. l5) is u = x·l0 + y·l2 + l4, v = x·l1 + y·l3 + l5. Values whose
// magnitude is at most 1e-7 count as zero where a function says so.
//
// Degenerate input never yields a non-finite map: a triangle with no area gives the identity, an
// inverse bilinear map with a zero divisor returns its input point. Every conversion to an integer
// saturates.
#pragma once

#include "engine/foundation/types.h"

// The small-value threshold of the quad maps.
inline constexpr double kQuadMapEpsilon = 1e-7;

// C := A·B. C may be A or B.
void mat_mul3(double* C, const double* A, const double* B);

// M := X⁻¹·U through the adjugate of X, whose third column is taken as 1. A zero determinant (or any
// non-finite result) gives the identity matrix.
void mat_find_affine_map(const double* X, const double* U, double* M);

// M such that [xi yi 1]·M = [pi qi 1] for i = 0, 1, 2; the identity when the first triangle has no area.
void find_affine_map(double x0, double y0, double x1, double y1, double x2, double y2, double p0, double q0,
                     double p1, double q1, double p2, double q2, double* M);

// The affine map L of a 16.16 point (x, y), as 16.16, truncated toward zero (saturating).
SInt32 lxf_x(SInt32 x, SInt32 y, const double* L);
SInt32 lxf_y(SInt32 x, SInt32 y, const double* L);
// The affine map L of a pixel, truncated toward zero and clamped to [-32768, 32767].
SInt16 lxf_x_short(SInt16 x, SInt16 y, const double* L);
SInt16 lxf_y_short(SInt16 x, SInt16 y, const double* L);

// Bilinear coefficients C of quad Q.
void setup_bilinear_quad_mapping(const double* Q, double* C);
// The point of the quad at (s, t) of the unit square.
void map_bilinear_square_to_quad(const double* st, double* out, const double* C);
// The (s, t) of point p of the quad; `ccw` (the quad's orientation) picks the root of the quadratic. When
// the quadratic has no usable root or the final divisor is zero, out := p.
void map_bilinear_quad_to_square(const double* p, double* out, const double* C, SInt32 ccw);

// The projective matrix from the unit square onto quad Q; the identity when corners 1, 2 and 3 leave no
// area (|den| <= 1e-7).
void setup_perspective_square_to_quad_mapping(const double* Q, double* M);
// The adjugate of the square-to-quad matrix of Q: Q onto the unit square, up to a scale that the
// normalisation removes.
void setup_perspective_quad_to_square_mapping(const double* Q, double* M);
// [x' y' w] = [x y 1]·M; out := (x'/w, y'/w), or p itself when |w| <= 1e-7.
void map_3x3_norm(const double* p, double* out, const double* M);

// Quad to quad: through the unit square by M1 (quad-to-square), then out by M2 (square-to-quad). The
// wrap forms bring the square point into [0, 1) first, so that the second quad tiles. in may be out.
void perspective_quad_map(const double* M1, const double* M2, const double* in, double* out);
void perspective_quad_wrap_map(const double* M1, const double* M2, const double* in, double* out);
// The bilinear twins over coefficients C1 (the first quad) and C2 (the second); ccw is C1's orientation.
void bilinear_quad_map(const double* C1, const double* C2, const double* in, double* out, SInt32 ccw);
void bilinear_quad_wrap_map(const double* C1, const double* C2, const double* in, double* out, SInt32 ccw);

// Signed area and centroid of polygon P (n points): 1 when n < 3 (nothing written); 2 with area 0 when
// the area is 0 (centroid not written); else 0 with all three written.
SInt16 poly_centroid(const double* P, SInt32 n, double* cx, double* cy, double* area);
// True when quad Q's signed area is negative (its corners run the other way round from the unit square's).
bool is_bilinear_ccw(const double* Q);

// Each coordinate of p into [0, 1): c - floor(c).
void wrap_double_point_to_unit(double* p);
