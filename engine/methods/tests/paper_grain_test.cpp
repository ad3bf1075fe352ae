#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/picture/model/picture_model.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The compiled-in texture value at (column, row).
int texel(int col, int row) { return temp_grain_body[row * kGrainRowBytes + col]; }

TEST(PaperGrainTexture, RowsRepeatTheirFirst240ValuesAfterThe213) {
  for (int row = 0; row < kGrainRows; ++row)
    for (int i = 0; i < kGrainRowExtension; ++i)
      ASSERT_EQ(texel(kGrainColumns + i, row), texel(i % kGrainColumns, row)) << "row " << row << " value " << i;
}

TEST(PaperGrainTexture, HasTheDocumentedRangeMeanAndFirstValues) {
  int lo = 255, hi = 0;
  double sum = 0;
  for (int row = 0; row < kGrainRows; ++row)
    for (int col = 0; col < kGrainColumns; ++col) {
      lo = std::min(lo, texel(col, row));
      hi = std::max(hi, texel(col, row));
      sum += texel(col, row);
    }
  EXPECT_EQ(lo, 23);
  EXPECT_EQ(hi, 232);
  EXPECT_NEAR(sum / (kGrainRows * kGrainColumns), 123.0, 2.0);
  const int first[] = {177, 155, 141, 100, 128, 135, 133, 100};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(texel(i, 0), first[i]) << i;
}

class PaperGrain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(install_default_grain());
    main_drawing_picture = nullptr;
    grain_x_offset = grain_y_offset = 0;
  }
  void TearDown() override {
    dispose_grain();
    main_drawing_picture = nullptr;
    bdef = BrushDefinition();
  }
};

TEST_F(PaperGrain, InstallCopiesTheTextureAndItsGeometry) {
  ASSERT_NE(grain_body, nullptr);
  EXPECT_TRUE(std::equal(temp_grain_body, temp_grain_body + kGrainBodyBytes, *grain_body));
  EXPECT_EQ(grain_ncols, 213);
  EXPECT_EQ(grain_nrows, 203);
  EXPECT_EQ(grain_x_ncols, 453);
  EXPECT_EQ(grain_col_org, 0);
  EXPECT_EQ(grain_row_org, 0);
  dispose_grain();
  EXPECT_EQ(grain_body, nullptr);
  dispose_grain();  // a second clean-up finds nothing to free
}

TEST_F(PaperGrain, SpansWrapAroundTheRowWhateverTheirLength) {
  // Column -1 is column 212; the span continues with columns 0, 1, ...
  UInt8* ten = brush_get_grain(-1, 0, 10);
  EXPECT_EQ(ten, *grain_body + 212);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ten[i], texel((212 + i) % 213, 0)) << i;
  // Spans of 149, 150 (which once needed a host function) up to 240 read from the stored row, and longer
  // spans wrap again; all match the texture.
  for (SInt16 count : {149, 150, 200, 240, 241, 500}) {
    const UInt8* span = brush_get_grain(-1, 7, count);
    for (int i = 0; i < count; ++i) ASSERT_EQ(span[i], texel((212 + i) % 213, 7)) << count << " at " << i;
  }
  EXPECT_EQ(brush_get_grain(0, -1, 1)[0], texel(0, 202));
  EXPECT_EQ(brush_get_grain(213 * 3 + 4, 203 * 2 + 5, 1)[0], texel(4, 5));
}

TEST_F(PaperGrain, SpansFollowTheDabOffsetsAndTheLayerPosition) {
  grain_x_offset = 20;
  grain_y_offset = 30;
  EXPECT_EQ(brush_get_grain(200, 180, 1)[0], texel(220 - 213, 210 - 203));
  // A layer at canvas (10, 5): its pixel (0, 0) shows the grain of canvas pixel (10, 5).
  grain_x_offset = grain_y_offset = 0;
  picture layer;
  layer.offset_h = 10;
  layer.offset_v = 5;
  main_drawing_picture = &layer;
  EXPECT_EQ(brush_get_grain(0, 0, 1)[0], texel(10, 5));
  main_drawing_picture = nullptr;
}

TEST_F(PaperGrain, LoadPixelWrapsBothCoordinatesIgnoringOffsets) {
  grain_x_offset = 50;
  struct Case {
    SInt16 x, y;
    int col, row;
  } cases[] = {{-1, -1, 212, 202}, {213 * 9, 203 * 9, 0, 0}, {-5, 0, 208, 0}, {3, 4, 3, 4}, {-213 * 3, -1, 0, 202}};
  for (const Case& c : cases) EXPECT_EQ(grain_load_pixel(c.x, c.y), texel(c.col, c.row)) << c.x << ", " << c.y;
}

TEST_F(PaperGrain, DabOffsetsAreFixedUnlessTheBrushAsksForRandomGrain) {
  grain_col_org = 0;
  grain_row_org = 0;
  update_grain_offsets();
  EXPECT_EQ(grain_x_offset, 0);
  EXPECT_EQ(grain_y_offset, 0);

  bdef.behavior_flags = kBehaviorRandomGrainLookup;
  seed = 1;
  random_going = true;
  // From seed 1 the jitter generator gives 16,807 then 282,475,249, so FixRand gives 16,807 >> 15 = 0 and
  // 282,475,249 >> 15 = 8,620: column (0 * 213) >> 16 = 0, row (8,620 * 203) >> 16 = 26.
  update_grain_offsets();
  EXPECT_EQ(grain_x_offset, 0);
  EXPECT_EQ(grain_y_offset, 26);
  bool x_moved = false, y_moved = false;
  for (int dab = 0; dab < 500; ++dab) {
    update_grain_offsets();
    ASSERT_GE(grain_x_offset, 0);
    ASSERT_LT(grain_x_offset, 213);
    ASSERT_GE(grain_y_offset, 0);
    ASSERT_LT(grain_y_offset, 203);
    x_moved |= grain_x_offset > 100;
    y_moved |= grain_y_offset > 100;
  }
  EXPECT_TRUE(x_moved && y_moved);
}

TEST(DirectionalGrain, IsOffAndTheCentreTapAloneRecentres) {
  EXPECT_EQ(GetDirectionalGrain(), 0);
  compute_grain_convolution(0, 0);  // amount 0: the centre tap 1.0 alone
  EXPECT_EQ(grain_direction_kernal[4], 16384);
  for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_EQ(grain_direction_kernal[i], 0) << i;
  EXPECT_EQ(installed_grain_direction, 0);
  EXPECT_EQ(installed_grain_direction_amount, 0);
  // A 3 x 4 block has two inner positions. C = (16384 * v + 2048) >> 14 = v: 100 -> 228, 128 and above -> 255.
  const UInt8 src[12] = {0, 0, 0, 0, 0, 100, 128, 0, 0, 0, 0, 0};
  UInt8 dst[2] = {};
  grain_convolve(src, 3, 4, dst);
  EXPECT_EQ(dst[0], 228);
  EXPECT_EQ(dst[1], 255);
}

TEST(DirectionalGrain, FullAmountAcrossTheRowsIsAnEdgeFilterCentredOn128) {
  // Direction 0 (16.16 radians): offsets dx, summing |dx| over the neighbours gives 6; amount 1 puts
  // -16384 / 6 = -2731 on the left column, +2731 on the right, 0 in the centre.
  compute_grain_convolution(0, 1);
  const SInt16 expected[9] = {-2731, 0, 2731, -2731, 0, 2731, -2731, 0, 2731};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(grain_direction_kernal[i], expected[i]) << i;
  EXPECT_EQ(installed_grain_direction_amount, 1);
  // Flat grain has no edge: 128 everywhere. A step of 60 across the columns: 3 * 2731 * 60 = 491,580;
  // + 2048 >> 14 = 30; 158.
  const UInt8 flat[9] = {90, 90, 90, 90, 90, 90, 90, 90, 90};
  const UInt8 step[9] = {90, 120, 150, 90, 120, 150, 90, 120, 150};
  UInt8 out = 0;
  grain_convolve(flat, 3, 3, &out);
  EXPECT_EQ(out, 128);
  grain_convolve(step, 3, 3, &out);
  EXPECT_EQ(out, 158);
}

}  // namespace
