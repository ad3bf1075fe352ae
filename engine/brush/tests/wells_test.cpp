/*
 * Checks how a stroke picks up colour from the picture into its wells. The fixture paints a
 * picture whose pixels encode their own coordinates, so an expected value names the exact pixel
 * that must have been read. The stroke code takes its settings from globals, so each test first
 * fills `bdef`, `pBSR` or the well buffers, then calls one step and compares the result. Teardown
 * puts the shared well size back to zero before the next test runs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/brush/lifecycle/brush_engine_lifecycle.h"
#include "engine/brush/stroke/wells.h"
#include "engine/brush/tests/stroke_test_support.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/raster/colour_mixing.h"

using namespace stroke_test;

namespace {

// Canvas pixel (x, y) of the test pattern: distinct in every row and column.
UInt32 Tone(int x, int y) { return static_cast<UInt32>(y) << 12 | static_cast<UInt32>(x); }

// Fixture over a 480 x 20 painted area. A tone keeps the row above bit 12 and the column below it,
// so pixel (7, 3) reads 0x3007; columns up to 479 never spill into the row bits.
class WellTest : public StrokeTest {
 protected:
  void SetUp() override {
    StrokeTest::SetUp();
    for (int y = 0; y < 20; ++y) {
      std::vector<UInt32> row(480);
      for (int x = 0; x < 480; ++x) row[static_cast<size_t>(x)] = Tone(x, y);
      RIP_pb_put(c->image, static_cast<SInt16>(y), 0, 480, row.data());
    }
    pBSR->into_layer = 0;
    pBSR->sample_canvas = 0;
  }
  void TearDown() override {
    // allocate_brush_buffers takes no arguments and works from these globals, so they must be
    // reset before the call, not after it.
    clone_buf_height = clone_buf_width = 0;
    wellbuf_rect = Rect{0, 0, 0, 0};
    allocate_brush_buffers();
    StrokeTest::TearDown();
  }
  // A well of 11 x 11 pixels about the dab point.
  void MakeWell() {
    // Bottom and right are exclusive: -5 to 6 spans the 11 pixels -5..5, which has to agree with
    // the buffer size set below.
    wellbuf_rect = Rect{-5, -5, 6, 6};
    clone_buf_height = clone_buf_width = 11;
    ASSERT_TRUE(allocate_brush_buffers());
  }
  // Rows are packed 11 wide with the dab point in the middle, so Well(0, 0) is wellbuf[5 * 11 +
  // 5], element 60.
  static UInt32 Well(int x, int y) { return wellbuf[(y + 5) * 11 + (x + 5)]; }
};

}  // namespace

TEST_F(WellTest, ThePaintWellStartsFromTheBrushTheCanvasOrTheCloneSource) {
  BrushDefinition d = StrokeBrush(4.0f);
  BrushSavePnt p = At(7.9, 3.2);  // pixel (7, 3)
  const UInt32 red = 0x00FF0000;
  d.resat = 1.0f;
  // well_init reads the global definition, so every change to `d` has to be copied into `bdef`
  // before the next call.
  bdef = d;
  EXPECT_EQ(well_init(&p, red, false, false), red);
  d.resat = 0.0f;
  bdef = d;
  EXPECT_EQ(well_init(&p, red, false, false), Tone(7, 3));
  // The weight belongs to the second colour: 0.25 gives a quarter brush red and three quarters
  // canvas, between the two extremes tested above.
  d.resat = 0.25f;
  bdef = d;
  EXPECT_EQ(well_init(&p, red, false, false), mix_colors_float(Tone(7, 3), red, 0.25f));
  EXPECT_EQ(well_init(&p, red, true, false), 1u);  // cloning without a clone source
}

TEST_F(WellTest, ResaturationAndBleedMoveTheCarriedColour) {
  BrushDefinition d = StrokeBrush(4.0f);
  d.resat = 0.25f;
  d.bleed = 0.5f;
  bdef = d;
  BrushSavePnt p = At(7, 3);
  BrushTrackingState state{&p, 0, 0, 0};
  set_brush_state_cur_color(0x00FFFFFF);
  // Point lists v before h, so {3, 7} is the same pixel (7, 3) as `p`; 0x10000 is the radius 1.0
  // in 16.16.
  well_preproc(Point{3, 7}, 0x10000, 0x00000000, 0.25f, &state);
  // The dab shows mostly the carried black: mix(black, white, 0.25).
  EXPECT_EQ(pBSR->cur_color, mix_colors_float(0x00000000, 0x00FFFFFF, 0.25f));
  EXPECT_EQ(pickup_color, Tone(7, 3));  // radius 1: the pixel itself
  // Saved first so that the expected mix rests on the colour that went into well_postproc,
  // whatever the call does to the state.
  const UInt32 before = pBSR->cur_color;
  EXPECT_EQ(well_postproc(&state), mix_colors_float(before, Tone(7, 3), 0.5f));

  d.bleed = 0.0f;
  bdef = d;
  // A marker value: any sampling would replace it with Tone(7, 3). The carried colour and the
  // colour passed in are equal, so resaturation cannot change the result either.
  pickup_color = 0x12345678;
  set_brush_state_cur_color(0x00ABCDEF);
  well_preproc(Point{3, 7}, 0x10000, 0x00ABCDEF, 1.0f, &state);
  EXPECT_EQ(pickup_color, 0x12345678u);  // bleed 0 never picks up
  EXPECT_EQ(well_postproc(&state), 0x00ABCDEFu);
}

TEST_F(WellTest, ThePixelWellRepeatsTheEdgeRowsAndColumnsOfThePicture) {
  MakeWell();
  // At (h 2, v 1) the well covers columns -3..8 and rows -4..6: rows above 0 repeat row 0, columns left
  // of 0 repeat column 0.
  pixel_well_init(Point{1, 2});
  for (int y = -5; y <= 5; ++y)
    for (int x = -5; x <= 5; ++x) {
      // Only the low side needs clamping: Well(-5, -5) expects Tone(0, 0), while Well(5, 5)
      // expects Tone(7, 6), well inside the picture.
      const int px = std::max(x + 2, 0), py = std::max(y + 1, 0);
      EXPECT_EQ(Well(x, y), Tone(px, py)) << x << "," << y;
    }
  ExpectRect(last_wellbuf_rect, wellbuf_rect.top, wellbuf_rect.left, wellbuf_rect.bottom, wellbuf_rect.right);
}

TEST_F(WellTest, GrowingTheValidWellRepeatsItsNearestEdgePixels) {
  MakeWell();
  // The offset of 100 keeps the coordinates positive, so each well pixel has its own tone.
  for (int y = -5; y <= 5; ++y)
    for (int x = -5; x <= 5; ++x) wellbuf[(y + 5) * 11 + (x + 5)] = Tone(x + 100, y + 100);
  // A pen is a header followed directly by its dab bytes, here 6 x 6 = 36 of them.
  std::vector<UInt8> block(sizeof(pen_header) + 36, 255);
  auto* pen = reinterpret_cast<pen_header*>(block.data());
  *pen = pen_header{6, 6, 3, 3};  // rect (-3, -3) .. (3, 3)
  Rect valid{-2, -2, 2, 2};
  EXPECT_TRUE(check_expand_2d_well(pen, wellbuf, &wellbuf_rect, &valid));
  for (int y = -3; y < 3; ++y)
    for (int x = -3; x < 3; ++x) {
      // The valid rectangle ends at 2 exclusive, so its last usable pixel is 1. Pixel (-3, 2)
      // therefore copies (-2, 1), which holds Tone(98, 101).
      const int vx = std::clamp(x, -2, 1), vy = std::clamp(y, -2, 1);
      EXPECT_EQ(Well(x, y), Tone(vx + 100, vy + 100)) << x << "," << y;
    }
  Rect whole{-3, -3, 3, 3};
  // The valid area already equals the pen's rectangle, so nothing is grown and the answer is
  // false.
  EXPECT_FALSE(check_expand_2d_well(pen, wellbuf, &wellbuf_rect, &whole));
}

TEST_F(WellTest, PixelWellBleedIsAFractionNotAWholeNumber) {
  MakeWell();
  BrushDefinition d = StrokeBrush(4.0f);
  d.bleed = 0.5f;
  bdef = d;
  std::fill(wellbuf, wellbuf + 121, 0x00000000u);
  std::fill(wellbuf2, wellbuf2 + 121, 0x00FEFEFEu);
  std::vector<UInt8> block(sizeof(pen_header) + 4, 255);
  auto* pen = reinterpret_cast<pen_header*>(block.data());
  *pen = pen_header{2, 2, 1, 1};
  // The blend reaches all 121 well pixels although the pen is only 2 x 2; the pen's own rectangle
  // shows up in last_wellbuf_rect.
  buffer_postproc(pen, wellbuf, wellbuf2, &wellbuf_rect, &last_wellbuf_rect);
  // Halfway: 0 + ((16384 x 254 + 16383) >> 15) = 127 per channel (a whole-number weight would give 0).
  for (int i = 0; i < 121; ++i) ASSERT_EQ(wellbuf[i], 0x007F7F7Fu) << i;
  ExpectRect(last_wellbuf_rect, -1, -1, 1, 1);
}

TEST_F(WellTest, AMarkerBrushGetsItsMarkerPlaneWhereAWetPlaneExists) {
  bdef.pen_type = kPenGrainDigitalWetSubtractive;
  prepare_digital_wet(c);
  ASSERT_NE(c->digital_wet, nullptr);
  ASSERT_TRUE(c->wet_db.valid());
  EXPECT_FALSE(c->marker_db.valid());
  bdef.pen_type = kPenGrainMarkerOpacity;
  // The second call meets a picture that already has its digital-wet record, so it must add the
  // marker plane without replacing what is there.
  prepare_digital_wet(c);
  EXPECT_TRUE(c->marker_db.valid());
  EXPECT_TRUE(c->wet_db.valid());  // the wet plane and its paint stay
}

TEST_F(WellTest, ClippedReadsLeaveWhatLiesOutsideThePicture) {
  // The starting values show which elements a read leaves alone.
  UInt32 buffer[5] = {1, 2, 3, 4, 5};
  clipped_pic_get(c, -1, 0, 5, buffer);
  EXPECT_EQ(buffer[0], 1u);
  // Starting at column -2, elements 0 and 1 fall outside and keep their values; element 2 is
  // column 0 and element 4 is column 2.
  clipped_pic_get(c, 4, -2, 5, buffer);
  EXPECT_EQ(buffer[0], 1u);
  EXPECT_EQ(buffer[1], 2u);
  EXPECT_EQ(buffer[2], Tone(0, 4));
  EXPECT_EQ(buffer[4], Tone(2, 4));
  UInt32 tail[3] = {7, 7, 7};
  // Columns 478 and 479 are read, and the third element would be column 480, past the right edge.
  clipped_pic_get(c, 4, 478, 3, tail);
  EXPECT_EQ(tail[1], Tone(479, 4));
  EXPECT_EQ(tail[2], 7u);
}
