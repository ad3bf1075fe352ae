/*
 * Exercises a watercolour layer on a blank canvas: its geometry and planes, rendering, clipped row
 * writes, a step while dry, and posing as a plain pixel layer. Each test creates its own layer on
 * the fixture's fresh canvas. Dye amounts sit in depth_db and wet_db, three 10-bit fields to a
 * word, and draw_R turns their sums into colours in image. The rendering tests therefore write the
 * planes first, and read image after draw_R has run.
 */
#include "engine/media/watercolour/water_color_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/brush/definition/brush_definition.h"
#include "engine/foundation/colour/mixing_tables.h"
#include "engine/foundation/toolbox/random_buffer.h"
#include "engine/media/tests/watercolour_fixture.h"
#include "engine/picture/database/row_access.h"

namespace {

class WaterColourLayer : public WaterColourCanvasTest {
 protected:
  // Height comes first, then width.
  WaterColourLayer() : WaterColourCanvasTest(700, 1000) {}
};

TEST_F(WaterColourLayer, ACanvasOf1000By700GivesALayerGrownBy50AndRoundedToWholeTiles) {
  water_color_layer* l = water_color_layer::Create(c, false);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->kind, kKindWaterColour);
  // Canvas (0, 0, 700, 1000) grown by 50: (-50, -50, 750, 1050), 1100 wide and 800 high.
  ExpectRect(l->bounds, -50, -50, 750, 1050);
  EXPECT_EQ(l->offset_h, -50);
  EXPECT_EQ(l->offset_v, -50);
  // The origin is the offset negated: canvas pixel (0, 0) sits at (50, 50) in the layer.
  EXPECT_EQ(l->origin_h, 50);
  EXPECT_EQ(l->origin_v, 50);
  // 800 rows take 4 tiles (960), 1100 columns 5 tiles (1200).
  EXPECT_EQ(l->height, 960);
  EXPECT_EQ(l->width, 1200);
  for (picture_database* db : {&l->image, &l->second_db, &l->depth_db, &l->wet_db}) {
    ASSERT_TRUE(db->valid());
    EXPECT_EQ((*db)->GetYTiles(), 4);
    EXPECT_EQ((*db)->GetXTiles(), 5);
  }
  EXPECT_EQ(l->image->GetConstValue(), 0xFFFFFFFFu);
  EXPECT_EQ(l->second_db->GetDataKind(), tile_data_ink);
  EXPECT_EQ(l->depth_db->GetDataKind(), tile_data_water);
  EXPECT_EQ(l->wet_db->GetDataKind(), tile_data_water);
  EXPECT_EQ(l->is_dry, 1);
  EXPECT_EQ(owner_of<cruiser>(c->children.prev), l) << "the engine's call links it at the end";
}

TEST_F(WaterColourLayer, ANewLayerRendersTransparentWhite) {
  water_color_layer* l = water_color_layer::Create(c, false);
  ASSERT_NE(l, nullptr);
  // A stale colour, so the white found below must have been written by draw_R.
  PutWord(l->image, 10, 10, 0x00123456);
  // A null rectangle draws the whole layer. The samples reach row 799 and column 1099, the last
  // ones inside the 800 by 1100 bounds.
  l->draw_R(nullptr, false);
  // Both dye planes hold 0: dtab[0 + 0] = 255 on every channel, 0x00FFFFFF, stored as 0xFFFFFFFF.
  for (int y : {0, 10, 400, 799})
    for (int x : {0, 10, 600, 1099}) ASSERT_EQ(Word(l->image, y, x), 0xFFFFFFFFu) << y << "," << x;
}

TEST_F(WaterColourLayer, DrawRSumsBothDyePlanesThroughTheDyeTable) {
  water_color_layer* l = water_color_layer::Create(c, false);
  ASSERT_NE(l, nullptr);
  const UInt8* d = ColorConverter::GetCMY2RGBTable();
  // Paper (100, 200, 300) + suspended (400, 0, 1023): sums 500, 200, 1323.
  PutWord(l->depth_db, 5, 7, 100u << 20 | 200u << 10 | 300u);
  // The low fields sum to 1323, more than 10 bits hold, so the planes must be added field by
  // field; adding whole words would carry into the middle dye.
  PutWord(l->wet_db, 5, 7, 400u << 20 | 0u << 10 | 1023u);
  PutWord(l->wet_db, 5, 20, 1u << 20);
  Rect outside{0, -40, 20, -10};
  l->draw_R(&outside, false);
  EXPECT_EQ(Word(l->image, 5, 7), 0xFFFFFFFFu) << "a rectangle left of the layer draws nothing";
  // Rectangles are top, left, bottom, right in layer coordinates: clipped, this one covers columns
  // 0 to 9, which takes in 7 but not 20.
  Rect partly{0, -40, 20, 10};
  l->draw_R(&partly, false);
  EXPECT_EQ(Word(l->image, 5, 7), UInt32{d[500]} << 16 | UInt32{d[200]} << 8 | d[1323]);
  EXPECT_EQ(Word(l->image, 5, 20), 0xFFFFFFFFu) << "column 20 lies outside the drawn part";
  l->draw_R(nullptr, false);
  EXPECT_EQ(Word(l->image, 5, 20), UInt32{d[1]} << 16 | 0xFFFFu);
}

TEST_F(WaterColourLayer, PutExtendedClipsToTheLayer) {
  water_color_layer* l = water_color_layer::Create(c, false);
  ASSERT_NE(l, nullptr);
  std::vector<UInt32> row(20);
  for (int i = 0; i < 20; ++i) row[i] = 0x1000u + i;
  // Five elements fall left of column 0, so column 0 receives row[5] and column 4 receives row[9].
  l->put_extended(l->wet_db, 3, -5, 10, row.data());
  for (int x = 0; x < 5; ++x) EXPECT_EQ(Word(l->wet_db, 3, x), 0x1000u + 5 + x) << x;
  EXPECT_EQ(Word(l->wet_db, 3, 5), 0u);
  // Cut at the width: x = 1195 with 10 elements writes columns 1195..1199 only.
  l->put_extended(l->wet_db, 4, 1195, 10, row.data());
  EXPECT_EQ(Word(l->wet_db, 4, 1199), 0x1004u);
  struct Case {
    SInt16 y, x, count;
  } const nothing[] = {{960, 0, 10}, {-1, 0, 10}, {6, 1200, 5}, {6, -10, 10}};
  for (const Case& k : nothing) {
    l->put_extended(l->wet_db, k.y, k.x, k.count, row.data());
    for (int x = 0; x < 10; ++x) ASSERT_EQ(Word(l->wet_db, 6, x), 0u);
  }
}

TEST_F(WaterColourLayer, ADryLayerStepsToFalseAndAnEmptyRectangle) {
  water_color_layer* l = water_color_layer::Create(c, false);
  ASSERT_NE(l, nullptr);
  // Non-zero values show that the call itself empties the rectangle.
  Rect out{1, 2, 3, 4};
  EXPECT_FALSE(l->suspension_loop(&out));
  ExpectRect(out, 0, 0, 0, 0);
}

TEST_F(WaterColourLayer, PosingAsAFloaterHidesTheExtraPlanes) {
  water_color_layer* l = water_color_layer::Create(c, false);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->PoseAsFloatingPictureType(true));
  EXPECT_EQ(l->kind, kKindPixelLayer);
  EXPECT_FALSE(l->wet_db.valid());
  EXPECT_TRUE(l->image.valid());
  l->PoseAsFloatingPictureType(false);
  EXPECT_EQ(l->kind, kKindWaterColour);
  EXPECT_TRUE(l->wet_db.valid());
}

}  // namespace
