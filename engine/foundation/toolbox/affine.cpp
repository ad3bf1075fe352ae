/*
 * Maps points and vectors through two kinds of affine transform. COffsetAffine2D works on 16.16
 * values: products are formed in double, scaled back by 2^-16 and truncated, while offsets are
 * added and subtracted in wrapping 32-bit arithmetic. DTAffine2D works in float, with six
 * coefficients that Master derives from the parameters in a DTMasterAffine2D.
 */
#include "engine/foundation/toolbox/affine.h"

#include <cmath>

#include "engine/foundation/toolbox/numeric_conversion.h"

namespace {

using toolbox_detail::TruncToInt32;
using toolbox_detail::WrapAdd;
using toolbox_detail::WrapSub;

constexpr double kTwoMinus16 = 1.0 / 65536.0;

Fixed Scaled(Fixed m, Fixed v) { return TruncToInt32(static_cast<double>(m) * static_cast<double>(v) * kTwoMinus16); }

// Adds both products in double before the single truncation, so their fractions can carry: with m0
// = m1 = 0x8000 and v0 = v1 = 1 the result is 1, where truncating each product first would give 0.
Fixed Combined(Fixed m0, Fixed v0, Fixed m1, Fixed v1) {
  return TruncToInt32((static_cast<double>(m0) * static_cast<double>(v0) + static_cast<double>(m1) * static_cast<double>(v1)) *
                      kTwoMinus16);
}

}  // namespace

void COffsetAffine2D::Init(Fixed na, Fixed nb, Fixed nc, Fixed nd, Fixed ntx, Fixed nty, Fixed nsx, Fixed nsy) {
  a = na;
  b = nb;
  c = nc;
  d = nd;
  tx = ntx;
  ty = nty;
  sx = nsx;
  sy = nsy;
}

void COffsetAffine2D::Fetch(Fixed* pa, Fixed* pb, Fixed* pc, Fixed* pd, Fixed* ptx, Fixed* pty, Fixed* psx,
                            Fixed* psy) const {
  if (pa) *pa = a;
  if (pb) *pb = b;
  if (pc) *pc = c;
  if (pd) *pd = d;
  if (ptx) *ptx = tx;
  if (pty) *pty = ty;
  if (psx) *psx = sx;
  if (psy) *psy = sy;
}

void COffsetAffine2D::Translate(const CFixedVector2& v) {
  tx = WrapAdd(tx, v.x);
  ty = WrapAdd(ty, v.y);
}

void COffsetAffine2D::TranslateSource(const CFixedVector2& v) {
  sx = WrapAdd(sx, v.x);
  sy = WrapAdd(sy, v.y);
}

void COffsetAffine2D::Transform(CFixedPoint2& p) const {
  const Fixed dx = WrapSub(p.x, sx);
  const Fixed dy = WrapSub(p.y, sy);
  if (b == 0 && c == 0) {
    // A unit matrix leaves a pure shift by t - s, which wraps to the same result as the general
    // path without going through double.
    if (a == 0x10000 && d == 0x10000) {
      p.x = WrapAdd(p.x, WrapSub(tx, sx));
      p.y = WrapAdd(p.y, WrapSub(ty, sy));
    } else {
      p.x = WrapAdd(Scaled(a, dx), tx);
      p.y = WrapAdd(Scaled(d, dy), ty);
    }
    return;
  }
  p.x = WrapAdd(Combined(a, dx, c, dy), tx);
  p.y = WrapAdd(Combined(b, dx, d, dy), ty);
}

void COffsetAffine2D::VecTransform(CFixedVector2& v) const {
  if (b == 0 && c == 0) {
    if (a == 0x10000 && d == 0x10000) return;
    v.x = Scaled(a, v.x);
    v.y = Scaled(d, v.y);
    return;
  }
  // The second row still needs the old x after v.x is overwritten.
  const Fixed x = v.x;
  v.x = Combined(a, x, c, v.y);
  v.y = Combined(b, x, d, v.y);
}

void DTMasterAffine2D::Init(bool flipX, bool flipY, double xScale, double yScale, double shearValue, double scaleValue,
                            double angleValue, const double* offsetPair) {
  flip_x = flipX;
  flip_y = flipY;
  x_scale = xScale;
  y_scale = yScale;
  shear = shearValue;
  scale = scaleValue;
  angle = angleValue;
  offset[0] = offsetPair[0];
  offset[1] = offsetPair[1];
}

void DTAffine2D::Transform(Vector2D& v) const {
  const float x = v.x;
  const float y = v.y;
  v.x = (m[0] * x + m[2] * y) + m[4];
  v.y = (m[1] * x + m[3] * y) + m[5];
}

// The common scale is folded into s and c, so it reaches all four matrix entries but not the
// offset. With unit scales, no shear or flips and an angle of pi/2, s = 1 and c = 0, so (1, 0)
// maps to about (0, -1) plus the offset.
void DTAffine2D::Master(const DTMasterAffine2D* p) {
  const double s = p->scale * std::sin(p->angle);
  const double c = p->scale * std::cos(p->angle);
  double m0 = p->x_scale * c;
  double m1 = -s * p->x_scale;
  double m2 = (p->shear * c + s) * p->y_scale;
  double m3 = (c - p->shear * s) * p->y_scale;
  // Negating a column mirrors that input axis before the rest of the matrix applies; the offset
  // keeps its sign.
  if (p->flip_x) {
    m0 = -m0;
    m1 = -m1;
  }
  if (p->flip_y) {
    m2 = -m2;
    m3 = -m3;
  }
  m[0] = static_cast<float>(m0);
  m[1] = static_cast<float>(m1);
  m[2] = static_cast<float>(m2);
  m[3] = static_cast<float>(m3);
  m[4] = static_cast<float>(p->offset[0]);
  m[5] = static_cast<float>(p->offset[1]);
}
