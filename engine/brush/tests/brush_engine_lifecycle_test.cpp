// Start of the brush engine, the work buffers, the subtractive test and the parser's classes.
#include "engine/autopaint/startup/brush_engine_startup.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"
#include "engine/brush/tests/brush_engine_fixture.h"
#include "engine/picture/compositing/raster_interface.h"

namespace {

using brush_test::BrushEngineTest;
using brush_test::RecordedAlerts;

// Tests the start of the engine, the allocation of its work buffers, the test for subtractive
// brushes and the parser's character table. The code under test takes its input from globals: the
// current brush bdef, the last built brush built_bdef and the host's buffer sizes. Each test
// therefore sets those globals, calls one engine function, and reads the result back from other
// globals or from the recorded alerts. The tests that change the buffer sizes save them first and
// put them back at the end.
TEST_F(BrushEngineTest, StartResetsTheCurrentBrushToTheEngineDefaults) {
  bdef.radius = 33.0f;
  bdef.dab_type = kDabAirbrush;
  bdef.pen_type = kPenEraser;
  bdef.behavior_flags = 7;
  bdef.variant_name[0] = 3;
  bdef.opacity = 0.4f;  // not one of the reset fields
  ASSERT_TRUE(brush_init());
  EXPECT_EQ(rip, RIP_instance());
  EXPECT_EQ(bdef.radius, 4.0f);
  EXPECT_EQ(bdef.dab_type, 0);
  EXPECT_EQ(bdef.pen_type, 0);
  EXPECT_EQ(bdef.behavior_flags, 0);
  EXPECT_EQ(bdef.variant_name[0], 0);
  EXPECT_EQ(bdef.min_radius_fraction, 1.0f);
  EXPECT_EQ(bdef.radius_log, 1.01f);
  EXPECT_EQ(bdef.thinness, 1.0f);
  EXPECT_EQ(bdef.opacity, 0.4f);
  brush_terminate();
}

TEST_F(BrushEngineTest, WorkBuffersAreSizedFromTheHostSizes) {
  const SInt16 saved_h = clone_buf_height, saved_w = clone_buf_width;
  const Rect saved_rect = wellbuf_rect;
  clone_buf_height = 20;
  clone_buf_width = 30;
  wellbuf_rect = Rect{-5, -6, 5, 6};  // 10 x 12 = 120
  ASSERT_TRUE(allocate_brush_buffers());
  // Writing the last element of each buffer shows the size (AddressSanitizer checks the bounds).
  clone_buf2[20 * 30 - 1] = 1;
  wellbuf[119] = wellbuf2[119] = wellbuf_depth[119] = wellbuf2_depth[119] = 1;
  // This buffer is larger than the 20 x 30 clone buffer by two in each direction, 22 x 32 = 704
  // bytes, while grain_buf_2 below has no such border.
  grain_buf_1[22 * 32 - 1] = 1;
  grain_buf_2[20 * 30 - 1] = 1;
  clone_buffers[0][20 * 30 - 1] = 1;
  // Four values for each of the 30 columns plus two more make 122, so the last index is 121.
  clone_composite_buffers[0][4 * 30 + 2 - 1] = 1;
  grain_buffers[0][29] = 1;
  EXPECT_TRUE(RecordedAlerts().empty());
  clone_buf_height = saved_h;
  clone_buf_width = saved_w;
  wellbuf_rect = saved_rect;
}

TEST_F(BrushEngineTest, WorkBuffersThatCannotBeHadAreOutOfMemory) {
  const SInt16 saved_h = clone_buf_height, saved_w = clone_buf_width;
  bdef.dab_type = kDabCircular;
  bdef.stroke_type = kStrokeSingle;
  // Making the built brush equal to the current one gives pdef_modified a known false, so a true
  // at the end can come only from the failed allocation.
  built_bdef = bdef;
  ASSERT_FALSE(pdef_modified());
  // 32767 x 32767 pixels of 4 bytes are beyond any single block.
  clone_buf_height = 32767;
  // 32767 is the largest SInt16. The product with 4 bytes is 4294705156, which fits 32 unsigned
  // bits but not 32 signed ones.
  clone_buf_width = 32767;
  EXPECT_FALSE(allocate_brush_buffers());
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(RecordedAlerts()[0], (std::pair<SInt16, SInt16>{1, 11}));
  // After a failure these pointers are null, so no half-allocated set is left behind.
  EXPECT_EQ(clone_buf2, nullptr);
  EXPECT_EQ(wellbuf, nullptr);
  EXPECT_EQ(grain_buf_1, nullptr);
  EXPECT_EQ(clone_buffers, nullptr);
  EXPECT_EQ(grain_buffers, nullptr);
  EXPECT_TRUE(pdef_modified()) << "the next build must try again";
  clone_buf_height = saved_h;
  clone_buf_width = saved_w;
}

TEST_F(BrushEngineTest, SubtractiveBrushes) {
  struct Case {
    SInt32 dab_type;
    SInt16 stroke_type, pen_type, source;
    bool expected;
  };
  // For the circular dab the pen decides: 3, 24 and 39 are subtractive; 2, 11 and 40 are not. For
  // the rendered dab the source decides instead, so pen 2 passes with pattern opacity and pen 3
  // fails with a plain pattern. The camel hair row shows that pattern opacity does not help other
  // dabs.
  const Case cases[] = {
      {kDabCircular, kStrokeImageHose, 3, 0, false},  // image hose: never
      {kDabCircular, kStrokeSingle, 2, 0, false},
      {kDabCircular, kStrokeSingle, 3, 0, true},
      {kDabCircular, kStrokeSingle, 24, 0, true},
      {kDabCircular, kStrokeSingle, 39, 0, true},
      {kDabCircular, kStrokeSingle, 40, 0, false},
      {kDabCircular, kStrokeSingle, 11, 0, false},
      {kDabRendered, kStrokeSingle, 2, kSourcePatternOpacity, true},
      {kDabRendered, kStrokeSingle, 3, kSourcePattern, false},
      {kDabCamelHair, kStrokeSingle, 3, kSourcePatternOpacity, false},
  };
  for (const Case& c : cases) {
    // All four fields are set for each row, so nothing carries over from the row before.
    bdef.dab_type = c.dab_type;
    bdef.stroke_type = c.stroke_type;
    bdef.pen_type = c.pen_type;
    bdef.brush_source = c.source;
    EXPECT_EQ(brush_is_subtractive(), c.expected) << "dab " << c.dab_type << " pen " << c.pen_type;
  }
}

TEST(BrushParser, CharacterClassesAndTheReusedTable) {
  ASSERT_TRUE(init_parsing());
  UInt8* const first = tokenset;
  struct Case {
    int c;
    UInt8 k;
  };
  // Tab and space share class 0 with other control codes, but 0 and carriage return are class 49,
  // as are characters without a class of their own, such as '!' and 255.
  const Case cases[] = {{0, 49}, {1, 0}, {'\t', 0}, {'\r', 49}, {' ', 0}, {'a', 1}, {'Z', 1}, {'_', 1},
                        {'7', 2}, {'+', 3}, {'=', 4}, {'-', 5}, {'*', 6}, {'/', 7}, {'(', 8}, {')', 9},
                        {'%', 11}, {'[', 12}, {']', 13}, {'&', 14}, {'|', 15}, {'>', 22}, {'<', 26},
                        {';', 47}, {',', 48}, {'"', 50}, {'\'', 51}, {'!', 49}, {'~', 49}, {127, 49}, {255, 49}};
  for (const Case& c : cases) EXPECT_EQ(tokenset[c.c], c.k) << c.c;
  // The damaged entry shows that a second init_parsing refills the table, while the pointer
  // comparison shows that it does so in the same block.
  tokenset[int{'a'}] = 99;
  ASSERT_TRUE(init_parsing());
  EXPECT_EQ(tokenset, first);
  EXPECT_EQ(tokenset[int{'a'}], 1);
}

TEST_F(BrushEngineTest, SetStrokeAnswersItsArgument) {
  unsigned char stroke[4] = {1, 2, 3, 4};
  EXPECT_EQ(set_stroke(stroke), stroke);
}

}  // namespace
