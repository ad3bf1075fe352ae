// Soften filters: the [1, 2, 1] cascade, its pass count by radius and plane size, the blended last pass and
// its arithmetic for floats and packed pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/brushes/soften/soften_layers.h"

namespace {

// A plane with its own rows and scratch.
template <class Layer, class Element>
struct Plane {
  Plane(int h, int w, Element fill = Element{}) : height(h), width(w), rows(h * w, fill), scratch(h * w) {
    layer.Init(static_cast<SInt16>(h), static_cast<SInt16>(w), rows.data(), scratch.data());
  }
  Element& at(int y, int x) { return rows[y * width + x]; }
  int height, width;
  std::vector<Element> rows, scratch;
  Layer layer;
};
using FloatPlane = Plane<CFloatLayer, float>;
using PixelPlane = Plane<CPixelLayer, CPix>;

// The pass written out from the rule, on one channel in double: out = (a + 2b + c) / 4 down the columns into
// a copy, then along the rows back, the neighbour at distance s replaced by the edge element outside the
// plane; the row half blended as old + (blur - old) x f.
std::vector<double> ReferencePass(const std::vector<double>& v, int h, int w, int s, double f) {
  auto clampi = [](int i, int n) { return std::clamp(i, 0, n - 1); };
  std::vector<double> tmp(v.size()), out(v.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      tmp[y * w + x] = (v[clampi(y - s, h) * w + x] + 2 * v[y * w + x] + v[clampi(y + s, h) * w + x]) / 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double blur = (tmp[y * w + clampi(x - s, w)] + 2 * tmp[y * w + x] + tmp[y * w + clampi(x + s, w)]) / 4;
      out[y * w + x] = v[y * w + x] + (blur - v[y * w + x]) * f;
    }
  return out;
}

// Uneven values from -3 to 6.
void Ramp(FloatPlane& p) {
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.at(y, x) = static_cast<float>((x * 7 + y * 13) % 10) - 3.0f;
}

std::vector<double> Doubles(const std::vector<float>& v) { return {v.begin(), v.end()}; }

TEST(SoftenFilter, BelowRadiusTwoNothingChangesAndRadiusTwoIsOneFullPassAtSpacingOne) {
  FloatPlane p(9, 11);
  Ramp(p);
  const std::vector<float> before = p.rows;
  p.layer.Soften(1.9f);
  EXPECT_EQ(p.rows, before);

  // log2 2 = 1: one full pass at spacing 1, then spacing 2 blended by 0, which changes nothing.
  p.layer.Soften(2.0f);
  const std::vector<double> expected = ReferencePass(Doubles(before), 9, 11, 1, 1.0);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(p.rows[i], expected[i], 1e-6) << i;
}

// log2 of the radius gives the passes: 3 -> spacing 1 full, spacing 2 by 0.585; 4 -> spacing 1 and 2 full;
// 6 -> 1 and 2 full, spacing 4 by 0.585. The plane 12 x 20 allows spacings up to 2^floor(log2 6) = 4.
TEST(SoftenFilter, TheRadiusChoosesFullPassesAndABlendedLastPass) {
  struct Case {
    float radius;
    std::vector<int> full;
    int blended_spacing;
    double f;
  };
  const std::vector<Case> cases = {{3.0f, {1}, 2, std::log2(3.0) - 1},
                                   {4.0f, {1, 2}, 4, 0.0},
                                   {6.0f, {1, 2}, 4, std::log2(6.0) - 2}};
  for (const Case& c : cases) {
    FloatPlane p(12, 20);
    Ramp(p);
    std::vector<double> expected = Doubles(p.rows);
    for (int s : c.full) expected = ReferencePass(expected, 12, 20, s, 1.0);
    expected = ReferencePass(expected, 12, 20, c.blended_spacing, c.f);
    p.layer.Soften(c.radius);
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(p.rows[i], expected[i], 1e-5) << c.radius << " at " << i;
  }
}

// On a 4 x 4 plane the spacing stops at 2 (half = 2, cap = 1): radius 16 (log2 = 4) gives one full pass at
// spacing 1 and spacing 2 blended by 4 - 1 = 3, which overshoots the input's range. Rows 0 1 0 0: the first
// pass gives 0.25 0.5 0.25 0; at column 1 the spacing-2 blur is (0.25 + 2 x 0.5 + 0) / 4 = 0.3125 and the
// blend 0.5 + 3 x (0.3125 - 0.5) = -0.0625.
TEST(SoftenFilter, APlaneTooSmallForTheRadiusBlendsItsLastPassByMoreThanOne) {
  FloatPlane p(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) p.at(y, x) = x == 1 ? 1.0f : 0.0f;
  std::vector<double> expected = ReferencePass(Doubles(p.rows), 4, 4, 1, 1.0);
  expected = ReferencePass(expected, 4, 4, 2, 3.0);
  p.layer.Soften(16.0f);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(p.rows[i], expected[i], 1e-6) << i;
  EXPECT_FLOAT_EQ(p.at(2, 1), -0.0625f);
}

// The same blend on pixels leaves the byte range; each byte is limited to 0..255 instead of wrapping into
// its neighbour. Blue 5 250 5 5: the first pass gives 66 128 66 5, the spacing-2 blur at column 1
// (66 + 256 + 5 + 2) >> 2 = 82, the blend 128 + ((82 - 128) x 196608 + 0x8000) >> 16 = 128 - 138 = -10,
// limited to 0.
TEST(SoftenFilter, PixelBytesBlendedBeyondTheirRangeAreLimitedToIt) {
  PixelPlane p(4, 4);
  std::vector<double> blue(16), mask(16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const UInt32 b = x == 1 ? 250 : 5, m = x < 2 ? 255 : 0;
      p.at(y, x) = m << 24 | 0x00408000u | b;
      blue[y * 4 + x] = b;
      mask[y * 4 + x] = m;
    }
  p.layer.Soften(16.0f);
  // Rounding differs between the byte and the double model by at most one step per pass.
  bool limited = false;
  for (auto [channel, shift] : {std::pair{&blue, 0}, std::pair{&mask, 24}}) {
    std::vector<double> expected = ReferencePass(ReferencePass(*channel, 4, 4, 1, 1.0), 4, 4, 2, 3.0);
    for (int i = 0; i < 16; ++i) {
      limited |= expected[i] < 0 || expected[i] > 255;
      const double want = std::clamp(expected[i], 0.0, 255.0);
      EXPECT_NEAR(static_cast<double>((p.rows[i] >> shift) & 0xFF), want, 4.0) << shift << " at " << i;
    }
  }
  EXPECT_TRUE(limited) << "the case must drive some byte out of range";
  EXPECT_EQ(p.rows[5] & 0xFF, 0u);
  // Constant channels stay exactly what they were.
  for (CPix v : p.rows) EXPECT_EQ(v & 0x00FFFF00u, 0x00408000u);
}

TEST(SoftenFilter, AConstantPlaneStaysConstantUnderAnyRadius) {
  for (float r : {2.0f, 3.0f, 5.5f, 16.0f, 100.0f, 1000.0f}) {
    FloatPlane f(13, 29, 0.375f);
    f.layer.Soften(r);
    for (float v : f.rows) ASSERT_EQ(v, 0.375f) << r;
    PixelPlane p(13, 29, 0x80C0FF01u);
    p.layer.Soften(r);
    for (CPix v : p.rows) ASSERT_EQ(v, 0x80C0FF01u) << r;
  }
}

// One full pass on an impulse: 1/4 x 1/4 at the diagonals, 1/4 x 1/2 beside, 1/2 x 1/2 at the centre.
TEST(SoftenFilter, OnePassSpreadsAnImpulseAsTheOuterProductOfOneTwoOne) {
  FloatPlane p(9, 9);
  p.at(4, 4) = 1.0f;
  CFloatLayer tmp;
  tmp.Init(9, 9, p.scratch.data(), nullptr);
  p.layer.SoftenConvolution(tmp, 1);
  EXPECT_EQ(p.at(4, 4), 0.25f);
  for (auto [dy, dx] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) EXPECT_EQ(p.at(4 + dy, 4 + dx), 0.125f);
  for (auto [dy, dx] : {std::pair{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}) EXPECT_EQ(p.at(4 + dy, 4 + dx), 0.0625f);
  EXPECT_EQ(p.at(4, 6), 0.0f);
}

// Bytes round up at exact halves and each byte, the mask byte too, is filtered on its own:
// blue 0,1,0 -> (0+0+1+2)>>2 = 0, (0+2+0+2)>>2 = 1, (1+0+0+2)>>2 = 0;
// mask 255,0,0 -> (255+510+0+2)>>2 = 191, (255+0+0+2)>>2 = 64, (0+0+0+2)>>2 = 0.
TEST(SoftenFilter, PixelBytesRoundUpAtHalvesEachOnItsOwn) {
  PixelPlane p(1, 3);
  p.rows = {0xFF000000u, 0x00000001u, 0x00000000u};
  CPixelLayer tmp;
  tmp.Init(1, 3, p.scratch.data(), nullptr);
  p.layer.SoftenConvolution(tmp, 1);
  EXPECT_EQ(p.rows, (std::vector<CPix>{0xBF000000u, 0x40000001u, 0x00000000u}));
}

TEST(SoftenFilter, APlaneOneElementHighOrWideNeverChanges) {
  for (auto [h, w] : {std::pair{1, 40}, {40, 1}, {1, 1}})
    for (float r : {2.0f, 7.0f, 300.0f}) {
      FloatPlane p(h, w);
      Ramp(p);
      const std::vector<float> before = p.rows;
      p.layer.Soften(r);
      EXPECT_EQ(p.rows, before) << h << "x" << w << " r " << r;
      PixelPlane q(h, w);
      for (int i = 0; i < h * w; ++i) q.rows[i] = 0x01010101u * static_cast<UInt32>(i * 37 % 256);
      const std::vector<CPix> pixels = q.rows;
      q.layer.Soften(r);
      EXPECT_EQ(q.rows, pixels) << h << "x" << w << " r " << r;
    }
}

}  // namespace
