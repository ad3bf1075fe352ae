/*
 * Checks the fill routines at three levels: do_fill, which takes its area from the canvas's
 * selection, fill_rect and fillselection, which work on a given rectangle, and
 * fill_picture_rect_mask, which weighs each pixel by the canvas's mask bytes. Results depend on
 * globals such as BSR.cur_color, fill_with, fill_pix and clone_source, so tests set the ones they
 * need before the call. In a canvas the mask byte is selection, 0 selected and 255 not; in a layer
 * it is transparency, 0 opaque and 255 clear. A last test covers copy_database on bare databases.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/picture/model/impasto_depth.h"
#include "engine/picture/raster/colour_mixing.h"
#include "engine/picture/selection/fills.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/tests/fill_float_fixture.h"

namespace {

using Fills = FillFloatTest;

// Compares the four bytes one by one, with the tolerance included. Subtracting whole pixels would
// not do: 0x00800000 and 0x007F0000 differ by one step of red but by 0x10000 as numbers.
bool Near(UInt32 a, UInt32 b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

TEST_F(Fills, FillWithoutASelectionColoursTheWholeCanvasAndKeepsItsMask) {
  BSR.cur_color = 0x7F123456;  // the mask byte of the colour is not used
  c->changes.value = 0;
  do_fill(0, 0.0, false);
  // Each pixel keeps its own mask byte and takes the low 24 bits of the colour, so the 0x7F of the
  // current colour must not appear.
  for (int y = 0; y < c->height; y += 7)
    for (int x = 0; x < c->width; x += 5)
      ASSERT_EQ(At(c, y, x), (Pixel(y, x) & 0xFF000000u) | 0x123456u) << y << "," << x;
  EXPECT_TRUE(c->changes);
  EXPECT_EQ(fill_with, 0) << "the fill source is restored";
}

TEST_F(Fills, FillOfARectangleSelectionColoursOnlyTheRectangle) {
  BSR.cur_color = 0x00ABCDEF;
  c->selection_active = 1;
  c->has_rect_selection = 1;
  c->selection_rect = Rect{10, 20, 40, 70};
  do_fill(-1, 0.0, false);
  for (int y = 0; y < c->height; y += 3)
    for (int x = 0; x < c->width; x += 3) {
      // Rect holds top, left, bottom, right, and the last two are exclusive: rows 10 to 39 and
      // columns 20 to 69 are filled.
      const bool inside = y >= 10 && y < 40 && x >= 20 && x < 70;
      ASSERT_EQ(At(c, y, x), inside ? (Pixel(y, x) & 0xFF000000u) | 0xABCDEFu : Pixel(y, x)) << y << "," << x;
    }
}

TEST_F(Fills, PartialOpacityMixesOnTheCanvasAndThroughTransparencyOnALayer) {
  fill_pix = 0;
  BSR.cur_color = 0x00FF0000;
  Rect r{0, 0, 4, 4};
  fill_with = 0;
  // fillselection is given no colour and relies on fill_pix, so this call must come first. Paint
  // then puts the pattern back, to give the half-opacity fill known pixels to mix with.
  ASSERT_TRUE(fill_rect(c, &r, false));  // full opacity first: sets fill_pix
  Paint(c);
  ASSERT_TRUE(fillselection(c, &r, 0.5, false, 0));
  EXPECT_EQ(At(c, 1, 1), (Pixel(1, 1) & 0xFF000000u) | (mix_colors(Pixel(1, 1), 0xFF0000, 32768) & 0xFFFFFF));

  layer* l = create_floater(c, 0, 0, 40, 40, false, false, 0xFF000000u, false, false, false);
  ASSERT_NE(l, nullptr);
  PutCanvas(l, 2, 2, 0x00000000);  // opaque black
  // fillselection takes the layer's own coordinates, so the offsets are subtracted from the canvas
  // box of rows and columns 0 to 9.
  Rect local{static_cast<SInt16>(-l->offset_v), static_cast<SInt16>(-l->offset_h),
             static_cast<SInt16>(10 - l->offset_v), static_cast<SInt16>(10 - l->offset_h)};
  ASSERT_TRUE(fillselection(l, &local, 0.5, false, 0));
  // Half-way to red over black stays opaque; a transparent pixel takes half the opacity.
  EXPECT_TRUE(Near(AtCanvas(l, 2, 2), 0x00800000, 1)) << std::hex << AtCanvas(l, 2, 2);
  const UInt32 was_clear = AtCanvas(l, 3, 3);
  // The pixel started clear at 255, and half opacity brings it to about 127.
  EXPECT_NEAR(static_cast<int>(was_clear >> 24), 127, 1) << std::hex << was_clear;
  EXPECT_EQ((was_clear >> 16) & 0xFF, 0xFFu) << "over white the colour is red";

  // Below 1/256 the layer keeps its pixels.
  const UInt32 before = AtCanvas(l, 5, 5);
  // 0.001 is below 1/256, about 0.0039. The call still reports success, so true does not mean that
  // pixels changed.
  ASSERT_TRUE(fillselection(l, &local, 0.001, false, 0));
  EXPECT_EQ(AtCanvas(l, 5, 5), before);
  // An empty rectangle fills nothing and succeeds.
  Rect empty{5, 5, 5, 9};
  EXPECT_TRUE(fillselection(c, &empty, 1.0, false, 0));
}

TEST_F(Fills, MaskAndFrisketFillsAreNotMade) {
  Rect r{0, 0, 4, 4};
  // Both functions must report failure for a plain rectangle, so a caller cannot count on them to
  // fill.
  EXPECT_FALSE(fillmask(c, &r, 1.0, false, 0, false));
  EXPECT_FALSE(fillfrisket(c, &r, false, 1.0, false, 0));
}

TEST_F(Fills, CloneSourceFillCopiesTheSourceWithPaperBeyondIt) {
  canvas* source = MakeCanvas(20, 30, 0x00445566);
  ASSERT_NE(source, nullptr);
  source->paper_color = 0x00010203;
  Put(source, 5, 6, 0x00ABCDEF);
  clone_source = source;
  // 2 makes do_fill read from clone_source. The current colour is set to black, which none of the
  // expected pixels has, so a plain colour fill would fail the checks.
  fill_with = 2;
  BSR.cur_color = 0;
  c->selection_active = 1;
  c->has_rect_selection = 1;
  // The selection is 25 by 40 and the source 20 by 30, so it overhangs by 5 rows and 10 columns.
  // These take the source's paper colour, not the target's white, and the source is not repeated.
  c->selection_rect = Rect{0, 0, 25, 40};
  do_fill(-1, 0.0, false);
  EXPECT_EQ(At(c, 5, 6) & 0xFFFFFF, 0xABCDEFu);
  EXPECT_EQ(At(c, 1, 1) & 0xFFFFFF, 0x445566u);
  EXPECT_EQ(At(c, 22, 1) & 0xFFFFFF, 0x010203u) << "below the source";
  EXPECT_EQ(At(c, 1, 35) & 0xFFFFFF, 0x010203u) << "right of the source";
  fill_with = 0;
  dispose_picture(source);
}

// A mask ramp across the columns: 0 (selected) at the left to 255 (not selected) at the right.
class MaskedFill : public Fills {
 protected:
  // The mask byte equals the column, so over the 200 columns used it runs from 0 to 199. Only rows
  // 0 to 3 get the ramp; the rows below keep the fixture's pattern, which a later test uses to
  // check that nothing spills over.
  void SetUp() override {
    Fills::SetUp();
    std::vector<UInt32> row(256);
    for (SInt16 y = 0; y < 4; ++y) {
      for (int x = 0; x < 200; ++x) row[x] = static_cast<UInt32>(std::min(x, 255)) << 24 | 0x00204060u;
      RIP_pb_put(c->image, y, 0, 200, row.data());
    }
  }
};

TEST_F(MaskedFill, OnTheCanvasTheRampMixesFromTheColourToTheOldPixel) {
  Rect r{0, 0, 4, 200};
  fill_picture_rect_mask(c, &r, 0x00F0E0D0, true, true);
  EXPECT_EQ(At(c, 2, 0), 0x00F0E0D0u) << "selected: the colour";
  for (int x = 1; x < 200; x += 13) {
    const UInt32 old = static_cast<UInt32>(x) << 24 | 0x00204060u;
    // 255 - x is how far the pixel is selected, and times 257 stretches 0..255 to 0..65535. Column
    // 1 gives 254 * 257 = 65278, almost all new colour.
    EXPECT_EQ(At(c, 2, x), mix_colors_mask(old, 0x00F0E0D0, static_cast<UInt16>((255 - x) * 257))) << x;
  }
  r = Rect{0, 0, 1, 200};
  // The ramp stops at 199, so a fully unselected row is written by hand to test mask byte 255.
  std::vector<UInt32> row(200, 0xFF111111u);
  RIP_pb_put(c->image, 0, 0, 200, row.data());
  fill_picture_rect_mask(c, &r, 0x00F0E0D0, true, false);
  EXPECT_EQ(At(c, 0, 50), 0xFF111111u) << "not selected: the old pixel";
}

TEST_F(MaskedFill, WithoutLayerUnselectedPixelsAndTheSelectionStay) {
  Rect r{0, 0, 4, 200};
  fill_picture_rect_mask(c, &r, 0x00F0E0D0, false, false);
  EXPECT_EQ(At(c, 1, 0), 0x00F0E0D0u);
  // At column 100 the colour is mixed with weight 155 * 257 = 39835, while the mask byte stays
  // 100, so the selection survives the fill.
  EXPECT_EQ(At(c, 1, 100), (100u << 24) | (mix_colors(0x204060, 0xF0E0D0, 155 * 257) & 0xFFFFFF));
  // Fully unselected pixels are restored whole.
  std::vector<UInt32> row(200, 0xFF111111u);
  RIP_pb_put(c->image, 3, 0, 200, row.data());
  fill_picture_rect_mask(c, &r, 0x00F0E0D0, false, false);
  EXPECT_EQ(At(c, 3, 7), 0xFF111111u);
  EXPECT_EQ(At(c, 10, 10), Pixel(10, 10)) << "outside the rectangle";
}

TEST_F(MaskedFill, OnALayerOnlyTheTransparencyFollowsAPartialSelection) {
  layer* l = create_floater(c, 0, 0, 200, 4, false, false, 0x00336699u, false, false, false);
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(create_impasto_db(l));
  // All depths start at 0x9000, so that a fall towards the flat value can be measured.
  std::vector<UInt32> depth(200, 0x9000);
  for (int y = 0; y < 4; ++y)
    RIP_pb_put(l->depth_db, static_cast<SInt16>(y - l->offset_v), static_cast<SInt16>(-l->offset_h), 200, depth.data());
  PutCanvas(l, 1, 3, 0xFF336699u);  // transparent: takes the colour whatever the selection
  Rect r{static_cast<SInt16>(-l->offset_v), static_cast<SInt16>(-l->offset_h), static_cast<SInt16>(4 - l->offset_v),
         static_cast<SInt16>(200 - l->offset_h)};
  fill_picture_rect_mask(l, &r, 0xFF000000u, true, false);

  EXPECT_EQ(AtCanvas(l, 1, 0), 0xFF000000u) << "selected: cleared";
  EXPECT_EQ(AtCanvas(l, 1, 3), 0xFF000000u);
  EXPECT_EQ(AtCanvas(l, 1, 199) & 0xFFFFFF, 0x336699u);
  const UInt32 partial = AtCanvas(l, 1, 100);
  EXPECT_EQ(partial & 0xFFFFFF, 0x336699u) << "the colour stays";
  // The fill's mask byte is 255 and the layer's is 0, so the result moves from 255 towards 0 by
  // the canvas mask of 100: (-25500 + 128) >> 8 is -100, rounded down, which leaves 155.
  EXPECT_EQ(partial >> 24, static_cast<UInt32>((((0 - 255) * 100 + 128) >> 8) + 255));
  // The depth falls to the flat value where selected, in proportion where partly selected.
  const UInt32 flat = l->depth_db->GetConstValue() & 0xFFFF;
  auto depth_at = [&](int x) {
    return l->depth_db->GetPixel(static_cast<SInt16>(1 - l->offset_v), static_cast<SInt16>(x - l->offset_h)) & 0xFFFF;
  };
  EXPECT_EQ(depth_at(0), flat);
  // The shifts by 2 and 14 together divide by 65536. At column 199 the weight is 51143 >> 2 =
  // 12785, and 12785 / 16384 keeps about 78 percent of the height above flat.
  EXPECT_EQ(depth_at(199), flat + (((0x9000 - static_cast<int>(flat)) * ((199 * 257) >> 2)) >> 14));
  EXPECT_EQ(l->depth_db->GetPixel(static_cast<SInt16>(1 - l->offset_v), static_cast<SInt16>(250 - l->offset_h)) & 0xFFFF,
            flat)
      << "beyond the canvas the selection reads as the canvas's fill, selected";
}

TEST_F(Fills, CopyDatabaseCopiesPixelsOrMaskBytes) {
  Database src = MakeDatabase(64, 8, 0);
  Database dst = MakeDatabase(64, 8, 0x0A0B0C0Du);
  std::vector<UInt32> row(64);
  for (SInt16 y = 0; y < 8; ++y) {
    for (int x = 0; x < 64; ++x) row[x] = Pattern(y, x);
    src->pb_put(y, 0, 64, row.data());
  }
  picture_database from, to;
  from.set(src.release());
  to.set(dst.release());

  // Static, because the callback captures nothing and can only reach a variable with static
  // storage; it is cleared as it outlives the test.
  static std::vector<float> fractions;
  fractions.clear();
  Rect r{2, 0, 4, 8};  // eight mask bytes: two words
  copy_database(from, to, &r, [](float f) { fractions.push_back(f); }, true);
  EXPECT_EQ(to->GetPixel(2, 0), Pattern(2, 0));
  EXPECT_EQ(to->GetPixel(3, 1), Pattern(3, 1));
  EXPECT_EQ(to->GetPixel(3, 2), 0x0A0B0C0Du) << "mask bytes, not pixels: only two words";
  EXPECT_EQ(to->GetPixel(1, 0), 0x0A0B0C0Du);
  // Progress is reported before each row as rows done over rows in all: 0/2 and 1/2, with no
  // closing 1.0.
  EXPECT_EQ(fractions, (std::vector<float>{0.0f, 0.5f}));

  r = Rect{5, 10, 7, 30};
  // In pixel mode the columns count whole words, 10 to 29 here, and the callback may be null.
  copy_database(from, to, &r, nullptr, false);
  EXPECT_EQ(to->GetPixel(6, 29), Pattern(6, 29));
  EXPECT_EQ(to->GetPixel(6, 30), 0x0A0B0C0Du);
  EXPECT_EQ(to->GetPixel(6, 9), 0x0A0B0C0Du);
}

}  // namespace
