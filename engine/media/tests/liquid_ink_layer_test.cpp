// The liquid-ink layer: creation and placement, its planes and row buffers, the marching-squares display
// and its lighting.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "engine/media/impasto/impasto_lighting.h"
#include "engine/media/liquid_ink/liquid_ink_layer.h"
#include "engine/media/tests/watercolour_fixture.h"
#include "engine/picture/model/floater_list.h"

namespace {

constexpr UInt32 kNoInkWord = 0xBF000000u;  // -0.5f

class LiquidInkLayerTest : public WaterColourCanvasTest {
 protected:
  LiquidInkLayerTest() : WaterColourCanvasTest(700, 1000) {}

  liquid_ink_layer* NewLayer() {
    do_new_liquid_ink_layer(true, false);
    return dynamic_cast<liquid_ink_layer*>(c->current_floater);
  }
  static void PutHeight(liquid_ink_layer* l, int y, int x, float h) { PutWord(l->depth_db, y, x, std::bit_cast<UInt32>(h)); }
  static UInt32 Shown(liquid_ink_layer* l, int y, int x) { return Word(l->image, y, x); }
  // Draws the single cell (y, x) and answers its pixel.
  static UInt32 DrawCell(liquid_ink_layer* l, int y, int x) {
    const Rect r{static_cast<SInt16>(y), static_cast<SInt16>(x), static_cast<SInt16>(y + 1), static_cast<SInt16>(x + 1)};
    l->m2d_draw_R(&r);
    return Shown(l, y, x);
  }
};

// A 1000 x 700 canvas grown by 50 on each side is 1100 x 800, which takes 5 x 4 tiles: 1200 x 960.
TEST_F(LiquidInkLayerTest, ANewLayerCoversTheGrownCanvasInWholeTilesAndDrawsFullyTransparent) {
  liquid_ink_layer* l = NewLayer();
  ASSERT_NE(l, nullptr) << "the layer is made and selected";
  EXPECT_EQ(l->kind, kKindLiquidInk);
  ExpectRect(l->bounds, -50, -50, 750, 1050);
  EXPECT_EQ(l->offset_h, -50);
  EXPECT_EQ(l->offset_v, -50);
  EXPECT_EQ(l->origin_h, 50);
  EXPECT_EQ(l->origin_v, 50);
  EXPECT_EQ(l->height, 960);
  EXPECT_EQ(l->width, 1200);
  EXPECT_GE(liquid_ink_layer::getRowSize(), 1201);
  EXPECT_EQ(liquid_ink_layer::getSoftenBufSize(), 30000);
  EXPECT_NE(liquid_ink_layer::getSoftenBuf(), nullptr);
  EXPECT_EQ(Text(l->name), "Liquid Ink Layer 1");
  EXPECT_EQ(l->opacity, 0xFFFF);
  EXPECT_EQ(l->masked, 1);
  EXPECT_EQ(last_in<cruiser>(&c->children), l) << "the engine's call puts the layer last";

  // Planes: the height reads -0.5 (no ink), the colour transparent black.
  EXPECT_EQ(l->depth_db->GetDataKind(), tile_data_ink);
  EXPECT_EQ(Word(l->depth_db, 500, 600), kNoInkWord);
  EXPECT_EQ(Word(l->second_db, 500, 600), 0xFF000000u);

  // Unlit, threshold 0; the light weights 0.3, 0.7 and 1229, 2867, 0 in 1/4096.
  EXPECT_EQ(l->ink_threshold, 0.0f);
  EXPECT_EQ(l->relief_scale, 0.0f);
  EXPECT_EQ(l->ink_light.first[0], 0.3f);
  EXPECT_EQ(l->ink_light.first[1], 0.7f);
  EXPECT_EQ(l->ink_light.specular_weight, 1229);
  EXPECT_EQ(l->ink_light.diffuse_weight, 2867);
  EXPECT_EQ(l->ink_light.clone_weight, 0);

  // Every height is below the threshold: every cell has case 0 and mask byte 255.
  ASSERT_EQ(c->emap, nullptr);
  l->m2d_draw_R(nullptr);
  EXPECT_NE(c->emap, nullptr) << "the display gives the canvas its lighting map";
  std::vector<UInt32> row(l->width);
  for (int y = 0; y < l->height; y += 7) {
    RIP_pb_get(l->image, static_cast<SInt16>(y), 0, l->width, row.data());
    for (int x = 0; x < l->width; ++x) ASSERT_EQ(row[x] >> 24, 255u) << y << "," << x;
  }
}

TEST_F(LiquidInkLayerTest, RowBuffersGrowToTheWidestLayerAndAreShared) {
  liquid_ink_layer* l = NewLayer();
  ASSERT_NE(l, nullptr);
  void* before = liquid_ink_layer::getSoftenBuf();
  // A 2500-wide canvas: 2600 grown, 11 tiles, 2640; its rows hold 2641.
  canvas* wide = MakeCanvas(100, 2500);
  ASSERT_NE(wide, nullptr);
  liquid_ink_layer* w = liquid_ink_layer::Create(wide, false);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->width, 2640);
  EXPECT_EQ(liquid_ink_layer::getRowSize(), 2641);
  EXPECT_EQ(liquid_ink_layer::getSoftenBuf(), before) << "the soften area is made once";
  // The narrower layer keeps working with the wider rows.
  EXPECT_TRUE(l->assure_private_buffers());
  EXPECT_EQ(liquid_ink_layer::getRowSize(), 2641);
  dispose_cruiser(wide);
}

// Placed near the current floater: at the head of the list while nothing floats, else right after the
// current floater.
TEST_F(LiquidInkLayerTest, NearTheCurrentFloaterANewLayerFollowsItAndWithoutOneLeadsTheList) {
  liquid_ink_layer* first = liquid_ink_layer::Create(c, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first_in<cruiser>(&c->children), first);

  layer* plain = create_floater(c, 10, 10, 50, 50, false, false, 0xFF000000u, true, false, true);
  ASSERT_NE(plain, nullptr);
  set_floating_picture(c, plain);
  ASSERT_EQ(c->current_floater, plain);
  liquid_ink_layer* second = liquid_ink_layer::Create(c, true);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(owner_of<cruiser>(plain->link.next), second);
  EXPECT_EQ(first_in<cruiser>(&c->children), first);
}

TEST_F(LiquidInkLayerTest, PosingAsAPlainFloaterHidesTheInkPlanes) {
  liquid_ink_layer* l = NewLayer();
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->PoseAsFloatingPictureType(true));
  EXPECT_EQ(l->kind, kKindPixelLayer);
  EXPECT_FALSE(l->depth_db.valid());
  EXPECT_FALSE(l->second_db.valid());
  EXPECT_TRUE(l->image.valid());
  EXPECT_TRUE(l->PoseAsFloatingPictureType(false));
  EXPECT_EQ(l->kind, kKindLiquidInk);
  EXPECT_TRUE(l->depth_db.valid());
  EXPECT_TRUE(l->second_db.valid());
}

TEST(LiquidInkCoverage, TheMaskByteOfACoverageRoundsHalfAwayFromZero) {
  EXPECT_EQ(GetMaskGivenFrac(0.5f), 128);  // 127.5
  EXPECT_EQ(GetMaskGivenFrac(0.0f), 255);
  EXPECT_EQ(GetMaskGivenFrac(1.0f), 0);
  EXPECT_FLOAT_EQ(GetHeightDeltaFrac(1.0f, -1.0f, 0.0f), 0.5f);
  EXPECT_FLOAT_EQ(GetTwoTriangleRounderFrac(1.0f, 0.5f, 0.5f, 0.5f), 0.375f);
}

// Corners at height 1 (inked) or -0.5 (not), threshold 0. After rounding the profile an inked corner stays
// 1 (0 + sqrt 1) and a bare one becomes -sqrt 0.5 = -0.70711, so each crossing lies 1 / 1.70711 = 0.58579 of
// the way from an inked corner to a bare one (0.41421 from the bare one):
//   one corner     triangle 0.58579^2 / 2 = 0.17157           mask (1 - 0.17157) 255 = 211.2 -> 211
//   a side (a, b)  trapezoid (0.58579 + 0.58579) / 2          mask 0.41421 x 255 = 105.6 -> 106
//   a diagonal     two triangles 0.34315                      mask 0.65685 x 255 = 167.5 -> 167
//   three corners  1 - 0.41421^2 / 2 = 0.91421                mask 0.08579 x 255 = 21.9 -> 22
//   all four       1                                          mask 0
//   none           case 0                                     mask 255
TEST_F(LiquidInkLayerTest, CellsTakeTheirMarchingSquaresCoverageFromTheirFourCorners) {
  liquid_ink_layer* l = NewLayer();
  ASSERT_NE(l, nullptr);
  struct Case {
    bool a, b, c, d;  // top-left, top-right, bottom-left, bottom-right inked
    UInt32 mask;
  };
  const std::vector<Case> cases = {
      {true, false, false, false, 211}, {false, true, false, false, 211}, {false, false, true, false, 211},
      {false, false, false, true, 211}, {true, true, false, false, 106},  {true, false, true, false, 106},
      {false, false, true, true, 106},  {false, true, false, true, 106},  {true, false, false, true, 167},
      {false, true, true, false, 167},  {true, true, true, false, 22},    {false, true, true, true, 22},
      {true, true, true, true, 0},      {false, false, false, false, 255}};
  int x = 100;
  for (const Case& k : cases) {
    PutWord(l->second_db, 300, x, 0xFF336699u);
    PutHeight(l, 300, x, k.a ? 1.0f : -0.5f);
    PutHeight(l, 300, x + 1, k.b ? 1.0f : -0.5f);
    PutHeight(l, 301, x, k.c ? 1.0f : -0.5f);
    PutHeight(l, 301, x + 1, k.d ? 1.0f : -0.5f);
    const UInt32 p = DrawCell(l, 300, x);
    EXPECT_EQ(p >> 24, k.mask) << k.a << k.b << k.c << k.d;
    EXPECT_EQ(p & 0x00FFFFFFu, 0x336699u) << "the ink colour shows unlit";
    x += 3;
  }
}

// The last row repeats itself below, rounded a second time: heights 0.25 and -1 there become 0.5 and -1
// above, 0.70711 and -1 below (-1 is its own rounding). Coverage (0.5 / 1.5 + 0.70711 / 1.70711) / 2 =
// 0.37377, mask 0.62623 x 255 = 159.7 -> 160 (rounding once would give 170).
// At the right edge the last height stands in for the missing neighbour: 1 over -0.5 is a side, not a
// corner: mask 106.
TEST_F(LiquidInkLayerTest, TheLastRowAndColumnRepeatTheirEdgeHeights) {
  liquid_ink_layer* l = NewLayer();
  ASSERT_NE(l, nullptr);
  const int last = l->height - 1, right = l->width - 1;
  PutHeight(l, last, 200, 0.25f);
  PutHeight(l, last, 201, -1.0f);
  EXPECT_EQ(DrawCell(l, last, 200) >> 24, 160u);

  PutHeight(l, 400, right, 1.0f);
  EXPECT_EQ(DrawCell(l, 400, right) >> 24, 106u);
}

TEST_F(LiquidInkLayerTest, ARectangleOutsideTheLayerDrawsNothingAndOnePartlyOutsideDrawsItsInside) {
  liquid_ink_layer* l = NewLayer();
  ASSERT_NE(l, nullptr);
  for (int x : {0, 1, 5}) PutWord(l->image, 0, x, 0x00ABCDEFu);
  const Rect outside{-20, -20, 0, 0};
  l->m2d_draw_R(&outside);
  EXPECT_EQ(Shown(l, 0, 0), 0x00ABCDEFu);

  const Rect partly{-10, -10, 1, 2};
  l->m2d_draw_R(&partly);
  EXPECT_EQ(Shown(l, 0, 0) >> 24, 255u);
  EXPECT_EQ(Shown(l, 0, 1) >> 24, 255u);
  EXPECT_EQ(Shown(l, 0, 5), 0x00ABCDEFu) << "beyond the clipped rectangle";
}

// The default light comes from the upper left (direction -4, 4, 4): a slope whose height rises to the
// right faces it and shows brighter than one falling to the right.
TEST_F(LiquidInkLayerTest, TheLightingOfAPixelFollowsTheSlopeOfTheInk) {
  liquid_ink_layer* l = NewLayer();
  ASSERT_NE(l, nullptr);
  l->relief_scale = 1.0f;
  EXPECT_EQ(l->texture_point(0.0f, 1.0f, 0.0f, 0x808080u), 0x808080u) << "no lighting map yet: unchanged";

  ASSERT_TRUE(create_impasto(c));
  auto brightness = [](UInt32 p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF); };
  const UInt32 facing = l->texture_point(0.0f, 1.0f, 0.0f, 0x808080u);
  const UInt32 away = l->texture_point(0.0f, -1.0f, 0.0f, 0x808080u);
  EXPECT_EQ(facing >> 24, 0u);
  EXPECT_GT(brightness(facing), brightness(away));

  // With relief the display lights inked cells instead of showing the raw colour.
  for (int y = 300; y < 303; ++y)
    for (int x = 300; x < 303; ++x) PutHeight(l, y, x, x == 300 ? 0.5f : 2.0f);
  PutWord(l->second_db, 301, 300, 0xFF808080u);
  const UInt32 lit = DrawCell(l, 301, 300);
  EXPECT_EQ(lit >> 24, 0u);
  EXPECT_NE(lit & 0x00FFFFFFu, 0x808080u);
}

}  // namespace
