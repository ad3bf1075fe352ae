/*
 * Checks the affine transforms against exact expected numbers: COffsetAffine2D in fixed point,
 * DTAffine2D and Vector2D in floating point. A fixed-point test fills a matrix through Init,
 * applies it in place to a point or vector, and compares raw integers, so a change in rounding
 * shows as a failure. For the floating-point type, DTMasterAffine2D holds scale, shear, rotation,
 * flips and offset, and Master turns these into the six matrix elements.
 */
#include "engine/foundation/toolbox/affine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 1.0 with 16 fraction bits, so a bare 3 in these tests is 3/65536 and exercises the lowest bits.
constexpr Fixed kOne = 0x10000;

TEST(OffsetAffine, IdentityWithOffsetsMovesExactly) {
  COffsetAffine2D m;
  m.Init(kOne, 0, 0, kOne, 10 * kOne, 3 * kOne, 4 * kOne, kOne);
  // The net move is target offset minus source offset: 10 - 4 = 6 and 3 - 1 = 2. Transform
  // overwrites its argument, hence the copy in q.
  for (CFixedPoint2 p : {CFixedPoint2{0, 0}, CFixedPoint2{12345, -99}, CFixedPoint2{-7 * kOne + 3, 5}}) {
    CFixedPoint2 q = p;
    m.Transform(q);
    EXPECT_EQ(q.x, p.x + 6 * kOne);
    EXPECT_EQ(q.y, p.y + 2 * kOne);
  }
}

TEST(OffsetAffine, TransformTable) {
  struct Case {
    Fixed a, b, c, d, tx, ty, sx, sy;
    CFixedPoint2 in, out;
  };
  // With dx = x - sx and dy = y - sy, x' = a*dx + c*dy + tx and y' = b*dx + d*dy + ty. In the
  // fourth row dx = 2 and dy = 4, giving 2 + 1 + 1 = 4 and 1 + 4 + 0 = 5.
  const Case cases[] = {
      // Diagonal: both halves truncate toward zero.
      {0x8000, 0, 0, 0x8000, 0, 0, 0, 0, {3, -3}, {1, -1}},
      // Diagonal with offsets: (x - sx) scaled, truncated, then tx added.
      {2 * kOne, 0, 0, 0x8000, 100, -100, 10, 20, {15, 17}, {110, -101}},
      // Rotation by a quarter turn: x' = -y, y' = x.
      {0, kOne, -kOne, 0, 0, 0, 0, 0, {5 * kOne, 7 * kOne}, {-7 * kOne, 5 * kOne}},
      // General matrix with offsets.
      {kOne, 0x8000, 0x4000, kOne, kOne, 0, kOne, kOne, {3 * kOne, 5 * kOne}, {4 * kOne, 5 * kOne}},
      // General matrix: the two products are summed before truncation.
      {0x8000, 1, 0x8000, 0x8000, 0, 0, 0, 0, {1, 1}, {1, 0}},
  };
  for (const Case& c : cases) {
    COffsetAffine2D m;
    m.Init(c.a, c.b, c.c, c.d, c.tx, c.ty, c.sx, c.sy);
    CFixedPoint2 p = c.in;
    m.Transform(p);
    EXPECT_EQ(p.x, c.out.x) << c.a << " " << c.b << " " << c.c << " " << c.d;
    EXPECT_EQ(p.y, c.out.y) << c.a << " " << c.b << " " << c.c << " " << c.d;
  }
}

TEST(OffsetAffine, VecTransformIgnoresOffsets) {
  COffsetAffine2D m;
  m.Init(kOne, 0, 0, kOne, 50 * kOne, 60 * kOne, 7 * kOne, 8 * kOne);
  CFixedVector2 v{3, -4};
  m.VecTransform(v);
  EXPECT_EQ(v.x, 3);
  EXPECT_EQ(v.y, -4);

  // Vectors truncate toward zero as points do: 3 * 0.5 = 1.5 becomes 1.
  m.Init(0x8000, 0, 0, 3 * kOne, 50 * kOne, 60 * kOne, 7 * kOne, 8 * kOne);
  v = {3, -3};
  m.VecTransform(v);
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, -9);

  m.Init(0, kOne, -kOne, 0, 50 * kOne, 60 * kOne, 7 * kOne, 8 * kOne);
  v = {2 * kOne, 3 * kOne};
  m.VecTransform(v);
  EXPECT_EQ(v.x, -3 * kOne);
  EXPECT_EQ(v.y, 2 * kOne);
}

TEST(OffsetAffine, FetchAndTranslate) {
  COffsetAffine2D m;
  m.Init(1, 2, 3, 4, 5, 6, 7, 8);
  Fixed tx = -1;
  // A null pointer skips that element, so a caller can fetch just the ones it needs.
  m.Fetch(nullptr, nullptr, nullptr, nullptr, &tx, nullptr, nullptr, nullptr);
  EXPECT_EQ(tx, 5);

  m.Translate(CFixedVector2{10, 20});
  m.TranslateSource(CFixedVector2{-1, -2});
  Fixed v[8];
  m.Fetch(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
  // Translate adds to the target offset (5 + 10, 6 + 20), TranslateSource to the source offset (7
  // - 1, 8 - 2).
  const Fixed expected[8] = {1, 2, 3, 4, 15, 26, 6, 6};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], expected[i]) << i;
}

TEST(Vector2DTest, IndexSelectsXOrY) {
  Vector2D v(1.5f, -2.5f);
  EXPECT_EQ(v[0], 1.5f);
  EXPECT_EQ(v[1], -2.5f);
  v[1] = 4.0f;
  EXPECT_EQ(v.y, 4.0f);
}

TEST(MasterAffine, ScaleShearRotationFlips) {
  const double offset[2] = {5.0, -6.0};
  DTMasterAffine2D p;
  p.Init(false, false, 2.0, 3.0, 0.0, 1.0, 0.0, offset);
  EXPECT_EQ(p.offset[1], -6.0);
  DTAffine2D m;
  m.Master(&p);
  const float plain[6] = {2, 0, 0, 3, 5, -6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.m[i], plain[i]) << i;

  p.Init(true, false, 2.0, 3.0, 0.0, 1.0, 0.0, offset);
  m.Master(&p);
  EXPECT_EQ(m.m[0], -2.0f);
  EXPECT_EQ(m.m[3], 3.0f);

  p.Init(false, true, 2.0, 3.0, 0.0, 1.0, 0.0, offset);
  m.Master(&p);
  EXPECT_EQ(m.m[0], 2.0f);
  EXPECT_EQ(m.m[3], -3.0f);

  // Shear 0.5: m2 = shear * c * y scale.
  p.Init(false, false, 1.0, 2.0, 0.5, 1.0, 0.0, offset);
  m.Master(&p);
  EXPECT_EQ(m.m[2], 1.0f);

  // Scale s and angle t give the rotation (c, -d, d, c) with c = s cos t and d = s sin t.
  const double t = 0.3, s = 1.7;
  const double zero[2] = {0.0, 0.0};
  p.Init(false, false, 1.0, 1.0, 0.0, s, t, zero);
  m.Master(&p);
  // The comparison is exact, so the expected value is computed in double and narrowed to float
  // once, at the end.
  EXPECT_EQ(m.m[0], static_cast<float>(s * std::cos(t)));
  EXPECT_EQ(m.m[1], static_cast<float>(-(s * std::sin(t))));
  EXPECT_EQ(m.m[2], static_cast<float>(s * std::sin(t)));
  EXPECT_EQ(m.m[3], static_cast<float>(s * std::cos(t)));
}

TEST(MasterAffine, TransformInFloat) {
  DTAffine2D m;
  const float values[6] = {2.0f, 0.5f, -1.0f, 3.0f, 10.0f, -20.0f};
  for (int i = 0; i < 6; ++i) m.m[i] = values[i];
  Vector2D v(4.0f, 1.0f);
  m.Transform(v);
  EXPECT_EQ(v.x, 2.0f * 4.0f + -1.0f * 1.0f + 10.0f);
  EXPECT_EQ(v.y, 0.5f * 4.0f + 3.0f * 1.0f - 20.0f);
}

}  // namespace
