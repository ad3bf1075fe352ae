// Tilt mapping, point smoothing and the pressure table.
#include <cmath>

#include "engine/brush/input/point_smoother.h"
#include "engine/brush/input/pressure_spooler.h"
#include "engine/brush/input/tilt_mapper.h"
#include "engine/brush/tests/brush_engine_fixture.h"
#include "engine/foundation/toolbox/fixed_math.h"

namespace {

using brush_test::BrushEngineTest;

// Expected entries are rounded to four decimals, which is why the comparison allows 0.00006: half
// a unit in the last place and a little over.
struct TiltCase {
  float start, finish;
  double entries[5];  // at i = 0, 10, 45, 80, 90
};

TEST_F(BrushEngineTest, TiltTableFollowsTheTransitionValues) {
  const int at[5] = {0, 10, 45, 80, 90};
  const TiltCase cases[] = {
      // The defaults: a = 0, b = 1.571 / 1.571 = 1.0 (f = 0 below the midpoint, about 0 above), identity.
      {0.0f, 1.571f, {0.0, 0.1111, 0.5, 0.8889, 1.0}},
      // No end case applies: the pure logistic curve.
      {0.5f, 1.0f, {0.0, 0.0003, 0.6241, 0.9999, 1.0}},
  };
  for (const TiltCase& c : cases) {
    // No rebuild is requested after these assignments; the next GetMappedTilt has to notice the
    // new transition values by itself.
    bdef.transition_start = c.start;
    bdef.transition_finish = c.finish;
    for (int k = 0; k < 5; ++k) {
      EXPECT_NEAR(g_TiltMapper.GetMappedTilt(at[k] / 90.0), c.entries[k], 0.00006)
          << "start " << c.start << " entry " << at[k];
    }
    // Exact equality holds because widening a float to double loses nothing.
    EXPECT_EQ(g_TiltMapper.start, static_cast<double>(c.start));
  }
}

TEST_F(BrushEngineTest, TiltLookupClampsItsIndex) {
  bdef.transition_start = 0.5f;
  bdef.transition_finish = 1.0f;
  const double first = g_TiltMapper.GetMappedTilt(0.0);
  const double last = g_TiltMapper.GetMappedTilt(1.0);
  EXPECT_EQ(g_TiltMapper.GetMappedTilt(-0.3), first);
  EXPECT_EQ(g_TiltMapper.GetMappedTilt(1.7), last);
  // 1e300 and NaN fit no integer index, so the limit must take effect before the conversion; NaN
  // ends at the first entry.
  EXPECT_EQ(g_TiltMapper.GetMappedTilt(1e300), last);
  EXPECT_EQ(g_TiltMapper.GetMappedTilt(std::nan("")), first);
  EXPECT_EQ(GetMappedTiltHelper(1.7), last);
}

TEST_F(BrushEngineTest, TiltTableRebuildsOnlyBeyondTheTolerance) {
  bdef.transition_start = 0.5f;
  bdef.transition_finish = 1.0f;
  g_TiltMapper.GetMappedTilt(0.5);
  // The finish member keeps the value the table was built from, so it shows whether a rebuild took
  // place: a change of 0.000005 leaves it alone, one of 0.0001 replaces it.
  const double built_finish = g_TiltMapper.finish;
  bdef.transition_finish = 1.000005f;  // within 0.00001: the table stays
  g_TiltMapper.GetMappedTilt(0.5);
  EXPECT_EQ(g_TiltMapper.finish, built_finish);
  bdef.transition_finish = 1.0001f;
  g_TiltMapper.GetMappedTilt(0.5);
  EXPECT_EQ(g_TiltMapper.finish, static_cast<double>(1.0001f));
}

TEST_F(BrushEngineTest, EqualTransitionValuesWidenToOneHundredth) {
  // 0.785 * 0.636537237 = 0.49968; d = 0 and b > 0.01, so a = b - 0.01 and the curve is the logistic
  // about [a - 0.002, b + 0.002]: at x = lo it is 1 / (1 + e^5).
  bdef.transition_start = 0.785f;
  bdef.transition_finish = 0.785f;
  // The float literal matters: 0.785f differs from 0.785 by about 3e-8, and the steep curve would
  // turn that into an error far above 1e-12.
  const double b = 0.785f * 0.636537237;
  const double a = b - 0.01;
  const double lo = a - 0.002;
  EXPECT_NEAR(g_TiltMapper.MapTiltToTransitionPoints(lo), 1 / (1 + std::exp(5.0)), 1e-12);
  EXPECT_NEAR(g_TiltMapper.MapTiltToTransitionPoints((a + b) / 2), 0.5, 1e-12);
}

TEST(PointSmoother, PassesTheFirst25AndThenAveragesTheLast25) {
  PointSmoother smoother;
  for (int i = 1; i <= 25; ++i) EXPECT_EQ(smoother.GetSmoothPointParam(i), i);
  EXPECT_EQ(smoother.GetSmoothPointParam(26), 14.0);  // (2 + ... + 26) / 25 = 350 / 25
  EXPECT_EQ(smoother.GetSmoothPointParam(27), 15.0);  // (3 + ... + 27) / 25 = 375 / 25
  smoother.Clear();
  EXPECT_EQ(smoother.count, 0);
  // After Clear the sample passes through unaveraged; with the old window still in place the
  // result would be (4 + ... + 27 + 100) / 25 = 18.88.
  EXPECT_EQ(smoother.GetSmoothPointParam(100), 100.0);
}

class SpoolerTest : public ::testing::Test {
 protected:
  // The spooler is a single shared instance, so each test has to hand it back without a table and
  // with levels at -10, the state the no-tablet test expects. The tablet pointer is reset because
  // it refers to a local of the finished test body.
  void TearDown() override {
    tablet = nullptr;
    CSpooler* s = CSpooler::getInstance();
    delete[] s->table;
    s->table = nullptr;
    s->levels = -10;
  }
};

TEST_F(SpoolerTest, WithoutATabletNothingIsBuilt) {
  CSpooler::getInstance()->init();
  EXPECT_EQ(CSpooler::getInstance()->table, nullptr);
  EXPECT_EQ(CSpooler::getInstance()->levels, -10);
}

TEST_F(SpoolerTest, TableHasOneEntryPerPressureLevel) {
  TKdTablet pen(1024);
  tablet = &pen;
  CSpooler* s = CSpooler::getInstance();
  s->init();
  ASSERT_NE(s->table, nullptr);
  // The levels member holds the highest index, one less than the tablet's level count.
  EXPECT_EQ(s->levels, 1023);
  for (SInt16 i : {0, 1, 511, 1022, 1023}) {
    // pscale 1.0, ppower 2.0: FixedPower of the 16.16 ratio i / 1023.
    EXPECT_EQ(s->table[i], FixedPower(FixRatio(i, 1023), 2 * 65536)) << i;
  }
  EXPECT_EQ(s->table[1023], 65536);
  // Half the scale doubles every ratio, limited to 1.0.
  s->tableCalc(true, 32768, 65536);
  // 511 / 1023 doubled is about 0.999, just under the limit, while 600 / 1023 doubled is about
  // 1.17 and is cut to 1.0.
  EXPECT_EQ(s->table[511], FixedPower(2 * FixRatio(511, 1023), 65536));
  EXPECT_EQ(s->table[600], 65536);
}

TEST_F(SpoolerTest, FewLevelsStillGetTwoFullEntries) {
  // One level: n = 0 and entries 0 and 1 are written, so the table must hold two.
  for (SInt16 levels : {1, 2}) {
    TKdTablet pen(levels);
    tablet = &pen;
    CSpooler* s = CSpooler::getInstance();
    s->tableCalc(true, 65536, 131072);
    ASSERT_NE(s->table, nullptr);
    EXPECT_EQ(s->levels, levels - 1);
    EXPECT_EQ(s->table[0], 65536);
    EXPECT_EQ(s->table[1], 65536);
  }
}

}  // namespace
