#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/autopaint/underpainting.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/tests/model_fixture.h"

namespace {

// A colour match works on a picture and a scratch database; neither needs a window.
class UnderpaintingColour : public ModelTest {
 protected:
  void TearDown() override {
    for (picture* p : made) dispose_picture(p);
    ModelTest::TearDown();
  }

  // A canvas of the given pixels, one row of them per picture row.
  canvas* Picture(const std::vector<std::vector<UInt32>>& rows) {
    const auto height = static_cast<SInt16>(rows.size());
    const auto width = static_cast<SInt16>(rows[0].size());
    canvas* c = MakeCanvas(height, width);
    EXPECT_NE(c, nullptr);
    made.push_back(c);
    for (SInt16 y = 0; y < height; ++y) {
      std::vector<UInt32> row = rows[y];
      RIP_pb_put(c->image, y, 0, width, row.data());
    }
    return c;
  }

  static UInt32 At(picture* p, int y, int x) {
    return p->image->GetPixel(static_cast<SInt16>(y), static_cast<SInt16>(x));
  }
  static Rect All(picture* p) { return Rect{0, 0, p->height, p->width}; }

  Underpainting u;
  std::vector<picture*> made;
};

UInt32 Word(UInt32 top, UInt32 a, UInt32 b, UInt32 c) { return top << 24 | a << 16 | b << 8 | c; }

TEST_F(UnderpaintingColour, RgbBecomesYCbCrWithTheGivenWeightsAndTruncation) {
  // y = 0.299 R + 0.5876 G + 0.114 B, cb = -0.169 R - 0.331 G + 0.5 B, cr = 0.5 R - 0.419 G - 0.081 B on 0..1;
  // Y = trunc(219 y + 0.5) + 16, Cb and Cr = trunc(224 c + 0.5) + 128, truncation toward zero.
  const struct {
    UInt32 rgb;
    UInt32 ycbcr;
  } cases[] = {
      {0xFFFFFF, Word(0, 235, 128, 128)},  // 219 x 1.0006 + 0.5 = 219.63 -> 219
      {0x000000, Word(0, 16, 128, 128)},
      {0xFF0000, Word(0, 81, 91, 240)},    // 65.48 + .5 -> 65; -37.86 + .5 = -37.36 -> -37 (not -38); 112.5 -> 112
      {0x00FF00, Word(0, 145, 55, 35)},    // 128.68 + .5 -> 129; -74.14 + .5 -> -73; -93.86 + .5 -> -93
      {0x0000FF, Word(0, 41, 240, 111)},   // 24.97 + .5 -> 25; 112; -18.14 + .5 = -17.64 -> -17
  };
  std::vector<UInt32> row;
  for (const auto& k : cases) row.push_back(0x7F000000u | k.rgb);  // the mask byte passes through
  canvas* c = Picture({row});
  Rect r = All(c);
  u.RGB2YCbCr(c->image, c->image, &r);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(At(c, 0, static_cast<int>(i)), 0x7F000000u | cases[i].ycbcr) << std::hex << cases[i].rgb;
}

TEST_F(UnderpaintingColour, YCbCrBecomesRgbClampedToBytes) {
  // y = (Y - 16) x 0.00456621, c = (C - 128) x 0.004464285 (single precision); R = 0.9994 y - 0.0007 cb +
  // 1.4021 cr, G = 0.9994 y - 0.3435 cb - 0.7137 cr, B = 0.9994 y + 1.7724 cb + 0.0014 cr; trunc(255 v + .5),
  // clamped to 0..255.
  const struct {
    UInt32 ycbcr;
    UInt32 rgb;
  } cases[] = {
      {Word(0, 235, 128, 128), 0xFFFFFF},  // 0.9994 x 255 + .5 = 255.35
      {Word(0, 16, 128, 128), 0x000000},
      {Word(0, 163, 124, 130), 0xAEABA3},  // 174.26, 171.00, 162.99 (+ .5, truncated): 174, 171, 163
      {Word(0, 235, 240, 240), 0xFF78FF},  // R 1.70 and B 1.89 clamp to 255; G 0.4708 x 255 = 120.05 -> 120
      {Word(0, 16, 16, 16), 0x008700},     // R -178.2 -> -178 -> 0; G 0.5286 x 255 + .5 = 135.29; B -> 0
  };
  std::vector<UInt32> row;
  for (const auto& k : cases) row.push_back(0x40000000u | k.ycbcr);
  canvas* c = Picture({row});
  Rect r = All(c);
  u.YCbCr2RGB(c->image, c->image, &r);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(At(c, 0, static_cast<int>(i)), 0x40000000u | cases[i].rgb) << std::hex << cases[i].ycbcr;
}

TEST_F(UnderpaintingColour, StatisticsAreMeanAndPopulationDeviationOfTheChosenChannels) {
  // Channel 2 holds 10, 20, 30, 40: mean 25, deviation sqrt((225 + 25 + 25 + 225) / 4) = sqrt(125).
  // Channel 4 holds 7 everywhere: mean 7, deviation 0. Channels 1 and 3 are not asked for.
  canvas* c = Picture({{Word(1, 10, 99, 7), Word(2, 20, 98, 7)}, {Word(3, 30, 97, 7), Word(4, 40, 96, 7)}});
  Rect r = All(c);
  double m1 = -1, s1 = -1, m2 = -1, s2 = -1, m3 = -1, s3 = -1, m4 = -1, s4 = -1;
  u.GetChannelStatistics(c->image, &r, false, true, false, true, m1, s1, m2, s2, m3, s3, m4, s4);
  EXPECT_DOUBLE_EQ(m2, 25.0);
  EXPECT_DOUBLE_EQ(s2, std::sqrt(125.0));
  EXPECT_DOUBLE_EQ(m4, 7.0);
  EXPECT_DOUBLE_EQ(s4, 0.0);
  EXPECT_EQ(m1, -1);
  EXPECT_EQ(s3, -1);

  // An empty rectangle writes nothing.
  Rect empty{1, 1, 1, 2};
  m2 = s2 = -1;
  u.GetChannelStatistics(c->image, &empty, true, true, true, true, m1, s1, m2, s2, m3, s3, m4, s4);
  EXPECT_EQ(m2, -1);
  EXPECT_EQ(s2, -1);
}

TEST_F(UnderpaintingColour, ChannelsMoveToTheTargetMeanAndDeviation) {
  // v = target mean + (byte - source mean) x target sigma / source sigma, then trunc(v + 0.5) in 0..255.
  const struct {
    UInt32 a, b;             // channel-3 bytes of the two pixels
    double mean, sigma;      // source statistics
    double tmean, tsigma;    // target
    UInt32 ea, eb;           // expected bytes
  } cases[] = {
      {100, 140, 120, 20, 120, 40, 80, 160},        // the deviation doubles about the mean
      {10, 250, 130, 120, 130, 240, 0, 255},        // -110 and 370 are clamped
      {50, 50, 50, 0, 60, 3, 60, 60},               // no source deviation: the ratio is the target sigma
      {50, 51, 50, 0.000005, 100.5, 2, 101, 103},   // below 0.00001 counts as 1; 100.5 + .5 -> 101, 102.5 -> 103
      {100, 100, 100, 10, 99.49, 10, 99, 99},       // 99.99 truncates to 99
  };
  for (const auto& k : cases) {
    canvas* c = Picture({{Word(0x11, 0x22, k.a, 0x44), Word(0x55, 0x66, k.b, 0x77)}});
    Rect r = All(c);
    u.MatchChannels(c->image, &r, false, false, true, false, 0, 0, 0, 0, k.tmean, k.tsigma, 0, 0, 0, 0, 0, 0,
                    k.mean, k.sigma, 0, 0);
    EXPECT_EQ(At(c, 0, 0), Word(0x11, 0x22, k.ea, 0x44)) << k.a;  // the other channels keep their bytes
    EXPECT_EQ(At(c, 0, 1), Word(0x55, 0x66, k.eb, 0x77)) << k.b;
  }
}

TEST_F(UnderpaintingColour, AFlatPhotographTakesTheSchemeMeansUnderSchemeFive) {
  // Every deviation is 0 (replaced by 1.0), every pixel sits at the mean, and weight 1 moves the means to
  // scheme 5's: Y 162.97 -> 163, Cb 124.27 -> 124, Cr 130.44 -> 130, which is RGB (174, 171, 163) back.
  for (UInt32 flat : {0x336699u, 0xC08040u, 0x000000u}) {
    canvas* c = Picture({{flat, flat, flat}, {flat, flat, flat}});
    Rect r = All(c);
    u.DoColorMatch(c, &r, 5, false);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(At(c, y, x) & 0xFFFFFF, 0xAEABA3u) << std::hex << flat;
  }
}

TEST_F(UnderpaintingColour, SchemeOneFlattensToTheMeanColour) {
  // Black (16, 128, 128) and white (235, 128, 128) in YCbCr: means 125.5, 128, 128; scheme 1 keeps them and
  // makes every deviation 0: Y = trunc(126.0) = 126, which converts back to grey 128 (0.9994 x 110 x
  // 0.00456621 x 255 + .5 = 128.5).
  canvas* c = Picture({{0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000}});
  Rect r = All(c);
  u.DoColorMatch(c, &r, 1, false);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(At(c, y, x) & 0xFFFFFF, 0x808080u) << y << "," << x;
}

TEST_F(UnderpaintingColour, OnlyTheRectangleAndOnlySchemesOneToSevenChangePixels) {
  const std::vector<UInt32> row = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
  for (SInt32 scheme : {0, 8, -1, 1}) {
    canvas* c = Picture({row, row});
    Rect r{0, 1, 1, 3};  // row 0, columns 1 and 2
    u.DoColorMatch(c, &r, scheme, false);
    const bool matched = scheme == 1;
    EXPECT_EQ(At(c, 0, 1) != row[1], matched) << scheme;
    EXPECT_EQ(At(c, 0, 2), matched ? At(c, 0, 1) : row[2]) << "scheme 1 is flat over the rectangle";
    EXPECT_EQ(At(c, 0, 0), row[0]);
    EXPECT_EQ(At(c, 0, 3), row[3]);
    EXPECT_EQ(At(c, 1, 1), row[1]);
  }
  u.DoColorMatch(nullptr, nullptr, 1, false);  // nothing to match
}

TEST_F(UnderpaintingColour, LumaAndChromaDeviationsScaleByTheirOwnContrasts) {
  // Weights 0 keep the photograph's means and deviations; luma contrast 2 then doubles the spread of Y about
  // its mean while chroma contrast 1 leaves Cb and Cr alone: two greys 64 apart come back about 128 apart,
  // still grey. Read with the chroma contrast, the greys would keep their 64.
  const UnderpaintingColorScheme scheme{0, 0, 0, 0, 0, 0, 0.0, 2.0, 0.0, 1.0};
  canvas* c = Picture({{0x606060, 0xA0A0A0}, {0xA0A0A0, 0x606060}});
  Rect r = All(c);
  u.MatchColourToPreset(scheme, c, &r, false);
  const UInt32 dark = At(c, 0, 0) & 0xFFFFFF, light = At(c, 0, 1) & 0xFFFFFF;
  for (const UInt32 p : {dark, light}) {
    EXPECT_NEAR(static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), 2) << std::hex << p;
    EXPECT_NEAR(static_cast<int>(p & 0xFF), static_cast<int>(p >> 8 & 0xFF), 2) << std::hex << p;
  }
  EXPECT_NEAR(static_cast<int>(light & 0xFF) - static_cast<int>(dark & 0xFF), 128, 3);
  EXPECT_NEAR((static_cast<int>(light & 0xFF) + static_cast<int>(dark & 0xFF)) / 2, 0x80, 2);
}

TEST_F(UnderpaintingColour, SchemeTableHoldsTheSevenPresets) {
  EXPECT_EQ(u.schemes[0].yMean, 0.0);
  EXPECT_EQ(u.schemes[0].chromaContrast, 0.0);
  EXPECT_EQ(u.schemes[1].chromaContrast, 2.0);
  EXPECT_EQ(u.schemes[3].lumaWeight, 0.0);
  EXPECT_EQ(u.schemes[3].lumaContrast, 2.0);
  EXPECT_EQ(u.schemes[4].yMean, 162.974176046346);
  EXPECT_EQ(u.schemes[6].crSigma, 7.42308156225341);
  EXPECT_EQ(u.schemes[6].chromaContrast, 1.5);
}

TEST(UnderpaintStyleComparison, FieldsCompareInRoundedHundredths) {
  EXPECT_EQ(GetPercentValue(50.001), 5000);
  EXPECT_EQ(GetPercentValue(50.004), 5000);
  EXPECT_EQ(GetPercentValue(50.006), 5001);
  EXPECT_EQ(GetPercentValue(0.004), 0);
  for (int field = 0; field < 6; ++field) {
    UnderpaintStyle a, b, c;
    double* fa = &a.brightness + field;
    double* fb = &b.brightness + field;
    double* fc = &c.brightness + field;
    *fa = 50.001;
    *fb = 50.004;
    *fc = 50.006;
    EXPECT_TRUE(a == b) << field;
    EXPECT_FALSE(a != b) << field;
    EXPECT_TRUE(b != c) << field;
    EXPECT_FALSE(b == c) << field;
  }
}

TEST(UnderpaintingRandom, DrawsReachBothEndsOfTheRange) {
  // Rand steps z to 214013 (low half 0x43FD) from 0 and w to (w >> 16) + 0x9E3779B9 from w = k << 16; the
  // draw is the low 16 bits of z ^ w: k = 0xCA44 gives 0x43FD ^ 0x43FD = 0, k = 0x4249 gives 0xFFFF.
  Underpainting u;
  u.random.z = 0;
  u.random.w = 0xCA440000u;
  EXPECT_EQ(u.RandomFloat(-0.5f, 0.5f), -0.5f);
  u.random.z = 0;
  u.random.w = 0x42490000u;
  EXPECT_EQ(u.RandomFloat(-0.5f, 0.5f), 0.5f);
  u.random.SetSeed(12345);
  for (int i = 0; i < 1000; ++i) {
    const float v = u.RandomFloat(-0.5f, 0.5f);
    ASSERT_GE(v, -0.5f);
    ASSERT_LE(v, 0.5f);
  }
}

}  // namespace
