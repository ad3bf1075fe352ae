// Impasto depth: the depth plane, the six depth span methods and the depth well's resaturation and
// smoothing. Heights are the low 16 bits of a word (0x8000 flat); the upper 16 bits must survive.
#include <gtest/gtest.h>

#include <vector>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/store/store_procs.h"
#include "engine/media/impasto/depth_methods.h"
#include "engine/media/impasto/depth_wells.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/impasto_depth.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/tests/model_fixture.h"

namespace {

struct Span {
  const char* what;
  VectorProc method;
  UInt16 mode;
  UInt8 m;          // dab coverage
  UInt32 mask;      // its top byte s weighs modes 2 and 3
  UInt8 grain;
  UInt32 src;       // well height or source colour
  SInt16 amount;    // A = depth_amount_8
  UInt8 flags;      // z-drawing-mask bits: 4 invert source, 8 subtract
  UInt32 before;
  UInt32 expected;
};

void RunSpans(const std::vector<Span>& cases, SInt32 smoothing = 0, SInt16 weight = 0, UInt32 average = 0x8000) {
  for (const Span& c : cases) {
    BrushStateRec state{};
    state.depth_amount_8 = c.amount;
    state.depth_amount = SInt32{static_cast<UInt16>(c.amount)} << 8;
    state.depth_smoothing = smoothing;
    state.depth_smoothing_8 = weight;
    state.z_drawing_mask = c.flags;
    z_average = average;
    UInt8 dab = c.m, grain = c.grain;
    UInt32 mask = c.mask, src = c.src, depth = c.before;
    VectorBrushMessage msg{};
    msg.mode = c.mode;
    msg.count = 1;
    msg.dab = &dab;
    msg.grain = &grain;
    msg.mask = &mask;
    msg.src = &src;
    msg.depth = &depth;
    c.method(&msg, &state);
    EXPECT_EQ(depth, c.expected) << c.what << std::hex << ": got 0x" << depth;
  }
}

class DepthPlane : public ModelTest {};

TEST_F(DepthPlane, NewDepthPlaneIsFlatEverywhere) {
  layer* l = make_picture_scrap(40, 30, 0);
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(create_impasto_db(l));
  std::vector<UInt32> row(30);
  for (SInt16 y : {0, 17, 39}) {
    RIP_pb_get(l->depth_db, y, 0, 30, row.data());
    for (UInt32 w : row) ASSERT_EQ(w, 0x8000u) << y;
  }
  EXPECT_TRUE(create_impasto_db(l));  // a valid plane is kept
  EXPECT_FALSE(create_impasto_db(nullptr));
  l->Dispose();
}

// A = 0x100 and full coverage (e = 255 * 257 = 65535) give (65535 * 256) >> 15 = 511.
TEST(ImpastoDepth, PenRaisesOrLowersByCoverageTimesAmountAndNeverWraps) {
  RunSpans({
      {"raise 0x8000 + 511", vp_pen, 1, 255, 0, 0, 0, 0x100, 0, 0xABCD8000, 0xABCD81FF},
      {"subtract 0x8000 - 511", vp_pen, 1, 255, 0, 0, 0, 0x100, 8, 0x00008000, 0x00007E01},
      {"uncovered pixel stays", vp_pen, 1, 0, 0, 0, 0, 0x100, 0, 0x00001234, 0x00001234},
      {"A = 0 changes nothing", vp_pen, 1, 255, 0, 0, 0, 0, 0, 0x00001234, 0x00001234},
      {"65500 + 511 stops at 65535", vp_pen, 1, 255, 0, 0, 0, 0x100, 0, 65500, 65535},
      {"100 - 511 stops at 0", vp_pen, 1, 255, 0, 0, 0, 0x100, 8, 0x77770064, 0x77770000},
      // e * A = 65535 * 65535 = 4,294,836,225 does not fit 32 bits; >> 15 = 131,068, clamped.
      {"largest product", vp_pen, 1, 255, 0, 0, 0, -1, 0, 0, 65535},
      // mode 2, s = 128: e = (65535 * 128 + 128) >> 8 = 32768; change = 32768 * 256 >> 15 = 256.
      {"mode 2 weighs by s", vp_pen, 2, 255, 0x80FFFFFF, 0, 0, 0x100, 0, 0x8000, 0x8100},
      // mode 3, s = 128: e = (65535 * 127 + 128) >> 8 = 32512; change = 32512 * 256 >> 15 = 254.
      {"mode 3 weighs by 255 - s", vp_pen, 3, 255, 0x80FFFFFF, 0, 0, 0x100, 0, 0x8000, 0x80FE},
      {"mode 3, s = 255", vp_pen, 3, 255, 0xFF000000, 0, 0, 0x100, 0, 0x8000, 0x8000},
      {"mode 0 does nothing", vp_pen, 0, 255, 0, 0, 0, 0x100, 0, 0x8000, 0x8000},
      {"mode 4 does nothing", vp_pen, 4, 255, 0, 0, 0, 0x100, 0, 0x8000, 0x8000},
      {"mode 0 limit", vp_pen_limit, 0, 255, 0, 0, 0, 0x100, 0, 0x7000, 0x7000},
      {"mode 5 vector", vp_vector, 5, 255, 0, 0, 0x9000, 0, 0, 0x8000, 0x8000},
      {"mode 15 grain", vp_pen_grain, 15, 255, 0, 255, 0, 0x100, 0, 0x8000, 0x8000},
  });
}

TEST(ImpastoDepth, PenLimitMovesTowardFlatWithoutCrossingIt) {
  RunSpans({
      {"flat stays", vp_pen_limit, 1, 255, 0, 0, 0, 0x100, 0, 0x8000, 0x8000},
      {"0x8100 - 511 stops at flat", vp_pen_limit, 1, 255, 0, 0, 0, 0x100, 0, 0x8100, 0x8000},
      {"0x7F00 + 511 stops at flat", vp_pen_limit, 1, 255, 0, 0, 0, 0x100, 0, 0x7F00, 0x8000},
      {"0x7000 + 511", vp_pen_limit, 1, 255, 0, 0, 0, 0x100, 0, 0x7000, 0x71FF},
      {"0x9000 - 511", vp_pen_limit, 1, 255, 0, 0, 0, 0x100, 0, 0xFFFF9000, 0xFFFF8E01},
      {"subtract is not read", vp_pen_limit, 1, 255, 0, 0, 0, 0x100, 8, 0x7000, 0x71FF},
      {"largest amount from 0", vp_pen_limit, 1, 255, 0, 0, 0, -1, 0, 0, 0x8000},
      {"largest amount from 65535", vp_pen_limit, 1, 255, 0, 0, 0, -1, 0, 65535, 0x8000},
  });
}

// (e * A) >> 8 = 65535 for e = 65535, A = 0x100.
TEST(ImpastoDepth, WeightedMethodsScaleTheChangeByGrainLuminanceOrSaturation) {
  RunSpans({
      // grain 128: 128 * 65535 >> 15 = 255; inverted 127: 127 * 65535 >> 15 = 253.
      {"grain 128", vp_pen_grain, 1, 255, 0, 128, 0, 0x100, 0, 0x8000, 0x80FF},
      {"grain 128 inverted", vp_pen_grain, 1, 255, 0, 128, 0, 0x100, 4, 0x8000, 0x80FD},
      {"grain 128 subtracted", vp_pen_grain, 1, 255, 0, 128, 0, 0x100, 8, 0x8000, 0x7F01},
      // white: L = (255 * 257) >> 4 = 4095; 4095 * 65535 >> 19 = 511.
      {"white source", vp_clone, 1, 255, 0, 0, 0x00FFFFFF, 0x100, 0, 0x8000, 0x81FF},
      {"black source", vp_clone, 1, 255, 0, 0, 0x00000000, 0x100, 0, 0x8000, 0x8000},
      {"black source inverted", vp_clone, 1, 255, 0, 0, 0x00000000, 0x100, 4, 0x8000, 0x81FF},
      // red: saturation 255; 255 * 65535 >> 12 = 4079.
      {"saturated source", vp_weaving, 1, 255, 0, 0, 0x00FF0000, 0x100, 0, 0x8000, 0x8FEF},
      {"grey source", vp_weaving, 1, 255, 0, 0, 0x00808080, 0x100, 0, 0x8000, 0x8000},
      {"grey source inverted", vp_weaving, 1, 255, 0, 0, 0x00808080, 0x100, 4, 0x8000, 0x8FEF},
  });
}

TEST(ImpastoDepth, VectorBlendsTowardTheWellHeight) {
  RunSpans({
      // (0x9000 * 65535) >> 16 = 0x9000 - 1.
      {"full coverage", vp_vector, 1, 255, 0, 0, 0x9000, 0, 0, 0xAB008000, 0xAB008FFF},
      // e = 128 * 257 = 32896: (32768 * 32639 + 36864 * 32896) >> 16 = 34823.
      {"half coverage", vp_vector, 1, 128, 0, 0, 0x9000, 0, 0, 0x8000, 34823},
      {"upper well bits are not heights", vp_vector, 1, 255, 0, 0, 0xFFFF9000, 0, 0, 0x8000, 0x8FFF},
  });
}

TEST(ImpastoDepth, SmoothingPullsTowardTheDabAverageWhenOn) {
  // S > 0, W = 256 (1.0), z = 0x9000, e = 65535, A = 0:
  // 0x8000 + (((0x1000 * 65535) >> 16) * 256 >> 8) = 0x8000 + 4095.
  RunSpans({{"pen", vp_pen, 1, 255, 0, 0, 0, 0, 0, 0x8000, 0x8FFF},
            {"grain", vp_pen_grain, 1, 255, 0, 0, 0, 0, 0, 0x8000, 0x8FFF},
            {"vector is not smoothed", vp_vector, 1, 255, 0, 0, 0x8000, 0, 0, 0x8000, 0x7FFF}},
           1, 256, 0x9000);
  // Half weight: 4095 * 128 >> 8 = 2047, then + 511 from A = 0x100.
  RunSpans({{"pen, half weight", vp_pen, 1, 255, 0, 0, 0, 0x100, 0, 0x8000, 0x8000 + 2047 + 511}}, 1, 128, 0x9000);
  // S = 0: off whatever W says.
  RunSpans({{"off", vp_pen, 1, 255, 0, 0, 0, 0, 0, 0x8000, 0x8000}}, 0, 256, 0x9000);
}

class DepthWell : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_bdef_ = engine_bdef();
    saved_state_ = pBSR;
    saved_width_ = clone_buf_depth_org_width;
    pBSR = &state_;
  }
  void TearDown() override {
    engine_bdef() = saved_bdef_;
    pBSR = saved_state_;
    clone_buf_depth_org_width = saved_width_;
  }
  BrushStateRec state_{};

 private:
  BrushDefinition saved_bdef_;
  BrushStateRec* saved_state_ = nullptr;
  SInt16 saved_width_ = 0;
};

TEST_F(DepthWell, ResaturationRaisesLowersOrLevelsByTheAmount) {
  struct Case {
    const char* what;
    SInt16 type, mask;
    SInt32 d;
    UInt32 before, expected;
  };
  // b = D >> 12 = 0x10000 >> 12 = 16.
  const Case cases[] = {
      {"pen raises", 1, 2, 0x10000, 0xAB008000, 0xAB008010},
      {"pen with subtract lowers", 1, 2 | 8, 0x10000, 0x8000, 0x7FF0},
      {"raise stops at 65535", 1, 2, 0x10000, 65530, 65535},
      {"lower stops at 0", 1, 8, 0x10000, 5, 0},
      {"limit from above stops at flat", 2, 2, 0x10000, 0x8008, 0x8000},
      {"limit from below stops at flat", 2, 2, 0x10000, 0x7FF8, 0x8000},
      {"limit from above", 2, 8, 0x10000, 0x9000, 0x8FF0},
      {"limit from below", 2, 2, 0x10000, 0x7000, 0x7010},
      {"D = 0 does nothing", 1, 2, 0, 0x8000, 0x8000},
      {"D < 0 does nothing", 1, 2, -0x10000, 0x8000, 0x8000},
  };
  for (const Case& c : cases) {
    engine_bdef().z_drawing_type = c.type;
    engine_bdef().z_drawing_mask = c.mask;
    state_.depth_amount = c.d;
    UInt32 row[3] = {c.before, c.before, c.before};
    process_depth_well_resat(row, 0, 0, 3);
    for (UInt32 w : row) EXPECT_EQ(w, c.expected) << c.what;
  }
}

TEST_F(DepthWell, SmoothingAveragesAlongTheMove) {
  // One row of three, moved one column right: the averages are the right neighbours, the last one
  // clamped to itself: 0x9000, 0xA000, 0xA000.
  auto run = [](float smoothing, int dy, int dx) {
    engine_bdef().smoothing = smoothing;
    clone_buf_depth_org_width = 3;
    std::vector<UInt32> well = {0x11118000, 0x9000, 0xA000};
    process_depth_well_smoothing(well.data(), 1, 3, dy, dx);
    return well;
  };
  // f = 1.0 * 0.5 * 65536 + 0.5 -> 32768: (0x8000 * 32767 + 0x9000 * 32768 + 0x8000) >> 16 = 0x8800.
  EXPECT_EQ(run(1.0f, 0, 1)[0], 0x11118800u);
  // f = 65535 from smoothing 2 on: (avg * 65535 + 0x8000) >> 16 = avg - 1 for avg above 0x8000.
  const std::vector<UInt32> saturated = {0x11118FFF, 0x9FFF, 0x9FFF};
  EXPECT_EQ(run(2.0f, 0, 1), saturated);
  EXPECT_EQ(run(7.0f, 0, 1), saturated);
  const std::vector<UInt32> untouched = {0x11118000, 0x9000, 0xA000};
  EXPECT_EQ(run(2.0f, 0, 0), untouched) << "no move";
  EXPECT_EQ(run(0.0005f, 0, 1), untouched) << "smoothing below 0.001";
}

TEST_F(DepthWell, SmoothingWalksAFourConnectedLineAndKeepsThePitchPadding) {
  // 3 rows x 2 columns, pitch 4; v(r, c) = 0x8000 + r * 0x100 + c * 0x10; padding words 0xDEAD.
  std::vector<UInt32> well(12, 0xDEAD);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) well[r * 4 + c] = 0x8000 + r * 0x100 + c * 0x10;
  engine_bdef().smoothing = 2.0f;
  clone_buf_depth_org_width = 4;
  // Move dx = 1, dy = 2 (|dx| < |dy|): e = -1; samples (1, 0), then e = 0 -> (1, 1), then e = -2 -> (2, 1):
  // (0x8100 + 0x8110 + 0x8210) / 3 = 0x8160, and f = 65535 gives 0x8160 - 1 at (0, 0).
  process_depth_well_smoothing(well.data(), 3, 2, 2, 1);
  EXPECT_EQ(well[0], 0x815Fu);
  for (int r = 0; r < 3; ++r)
    for (int c = 2; c < 4; ++c) EXPECT_EQ(well[r * 4 + c], 0xDEADu);
}

TEST_F(DepthWell, SmoothingAlongALeftwardMoveSteppingDownOnce) {
  // 3 x 3, pitch 3, v(r, c) = 0x8000 + r * 0x100 + c * 0x10; move dx = -2, dy = 1 (|dx| >= |dy|).
  // At (1, 2): e = -1; first (1, 1), e = 0; then a row down (2, 1), e = -2; then a column left (2, 0):
  // (0x8110 + 0x8210 + 0x8200) / 3 = 99,616 / 3 = 33,205 = 0x81B5, and f = 65535 gives 0x81B4.
  std::vector<UInt32> well(9);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) well[r * 3 + c] = 0x8000 + r * 0x100 + c * 0x10;
  engine_bdef().smoothing = 3.0f;
  clone_buf_depth_org_width = 3;
  process_depth_well_smoothing(well.data(), 3, 3, 1, -2);
  EXPECT_EQ(well[1 * 3 + 2], 0x81B4u);
}

}  // namespace
