/*
 * Exercises rectangle fills, document reverts and the recomputation of layer bounds on small
 * pictures, then reads single pixels and rectangles back to check the outcome. Coordinates run row
 * first, and rectangles are half open, so the bottom row and right column lie outside. In a pixel
 * word the top byte is the mask, where 0xFF counts as empty, and the low three bytes are colour. A
 * revert takes no picture argument but works on canvas::main_buffer, so those tests set it before
 * the call. Pictures are disposed at the end of each test, child layers along with the canvas they
 * were queued on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/picture/database/row_access.h"
#include "engine/picture/model/impasto_depth.h"
#include "engine/picture/model/mask_bounds.h"
#include "engine/picture/model/picture_fill.h"
#include "engine/picture/model/picture_revert.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/selection/selection_state.h"
#include "engine/picture/tests/frisket_shapes.h"
#include "engine/picture/tests/model_fixture.h"

namespace {

bool Same(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

class PictureFill : public ModelTest {
 protected:
  static UInt32 At(const picture_database& db, int y, int x) {
    return db->GetPixel(static_cast<SInt16>(y), static_cast<SInt16>(x));
  }
  // Stores one word through the same row writer the engine uses, mask byte included, so a test can
  // plant content at an exact spot.
  static void Put(const picture_database& db, int y, int x, UInt32 value) {
    RIP_pb_put(db, static_cast<SInt16>(y), static_cast<SInt16>(x), 1, &value);
  }
  // Gives a picture one more plane of its own size. Tests pass a distinct fill for each plane, so
  // a later read tells an untouched plane from one that was blanked.
  static bool NewPlane(picture* p, picture_database& db, UInt32 fill, tile_data_type kind = tile_data_pixels) {
    return picture_database::new_database(db, p, p->width, p->height, fill, kind, true, 0, 0);
  }
};

TEST_F(PictureFill, ColourFillKeepsMaskBytes) {
  canvas* c = MakeCanvas(100, 300, 0x80123456u);
  // Columns 20 to 279 cross the tile seam at 240, so the fill has to continue into a second tile.
  // The checks below read the first and last pixel inside, then one pixel beyond each of the four
  // edges.
  Rect r{10, 20, 30, 280};
  // With whole pixels off, only the low three bytes are replaced: 0x80123456 filled with
  // 0x00FFFFFF becomes 0x80FFFFFF.
  fill_picture_rect(c, &r, 0x00FFFFFF, false, true);
  EXPECT_EQ(At(c->image, 10, 20), 0x80FFFFFFu);
  EXPECT_EQ(At(c->image, 29, 279), 0x80FFFFFFu);
  EXPECT_EQ(At(c->image, 9, 20), 0x80123456u);
  EXPECT_EQ(At(c->image, 10, 19), 0x80123456u);
  EXPECT_EQ(At(c->image, 30, 100), 0x80123456u);
  EXPECT_EQ(At(c->image, 10, 280), 0x80123456u);

  fill_picture_rect(c, &r, 0x7F00FF00u, false, false);
  EXPECT_EQ(At(c->image, 15, 100), 0x8000FF00u) << "the colour's own mask byte is dropped";
  fill_picture_rect(c, &r, 0x7F00FF00u, true, false);
  EXPECT_EQ(At(c->image, 15, 100), 0x7F00FF00u) << "whole pixels";
  EXPECT_TRUE(Same(r, Rect{10, 20, 30, 280})) << "the caller's rectangle is not changed";
  dispose_picture(c);
}

TEST_F(PictureFill, RectanglesBeyondThePlaneAreClipped) {
  canvas* c = MakeCanvas(100, 100, 0xFF000000u);
  Rect r{-20, -30, 500, 90};
  fill_picture_rect(c, &r, 0x00ABCDEF, true, false);
  EXPECT_EQ(At(c->image, 0, 0), 0x00ABCDEFu);
  // Clipping goes by the tile grid and not by the picture's height: a 100 row canvas sits in one
  // tile of 240 rows, so row 239 is still filled.
  EXPECT_EQ(At(c->image, 239, 89), 0x00ABCDEFu);
  EXPECT_EQ(At(c->image, 0, 90), 0xFF000000u);
  Rect empty{50, 50, 50, 60};
  fill_picture_rect(c, &empty, 0, true, true);
  fill_picture_rect(nullptr, &r, 0, true, true);
  dispose_picture(c);
}

TEST_F(PictureFill, MediaPlanesGetTheirBlankValuesByKind) {
  layer* ink = make_picture_scrap(60, 60, 0xFF000000u);
  ink->kind = kKindLiquidInk;
  // None of the starting values equals a blank value expected below, so a plane that was skipped
  // cannot pass as one that was filled.
  ASSERT_TRUE(NewPlane(ink, ink->depth_db, 0x12345678u));
  ASSERT_TRUE(NewPlane(ink, ink->second_db, 0x11111111u));
  ASSERT_TRUE(NewPlane(ink, ink->wet_db, 0x22222222u));
  Rect r{5, 5, 15, 25};
  fill_picture_rect(ink, &r, 0x00FF0000u, true, false);
  for (int y = 5; y < 15; ++y) {
    EXPECT_EQ(At(ink->depth_db, y, 5), 0xBF000000u);
    EXPECT_EQ(At(ink->second_db, y, 24), 0xFF000000u);
    EXPECT_EQ(At(ink->wet_db, y, 10), 0x22222222u) << "untouched";
  }
  EXPECT_EQ(At(ink->depth_db, 15, 5), 0x12345678u);

  layer* water = make_picture_scrap(60, 60, 0xFF000000u);
  water->kind = kKindWaterColour;
  ASSERT_TRUE(NewPlane(water, water->depth_db, 7));
  ASSERT_TRUE(NewPlane(water, water->second_db, 8));
  ASSERT_TRUE(NewPlane(water, water->wet_db, 9));
  // For this kind all three extra planes go to zero, including wet_db, which the ink layer above
  // keeps.
  fill_picture_rect(water, &r, 0x00FF0000u, true, false);
  EXPECT_EQ(At(water->depth_db, 10, 10), 0u);
  EXPECT_EQ(At(water->second_db, 10, 10), 0u);
  EXPECT_EQ(At(water->wet_db, 10, 10), 0u);

  layer* pixels = make_picture_scrap(60, 60, 0xFF000000u);
  ASSERT_TRUE(create_impasto_db(pixels));
  // A new depth plane may already hold the flat value, so one pixel is moved off it first;
  // otherwise the check could pass without any fill.
  Put(pixels->depth_db, 10, 10, 0x1234);
  ASSERT_TRUE(NewPlane(pixels, pixels->wet_db, 9));
  ASSERT_TRUE(NewPlane(pixels, pixels->second_db, 8));
  fill_picture_rect(pixels, &r, 0x00FF0000u, true, false);
  EXPECT_EQ(At(pixels->depth_db, 10, 10), 0x8000u) << "the depth plane's flat value";
  EXPECT_EQ(At(pixels->wet_db, 10, 10), 0u);
  EXPECT_EQ(At(pixels->second_db, 10, 10), 8u) << "untouched";
  for (layer* l : {ink, water, pixels}) dispose_picture(l);
}

TEST_F(PictureFill, RevertAtTheSameSizeWithoutForceChangesNothing) {
  canvas* c = MakeCanvas(100, 200, 0xFF000000u);
  canvas::main_buffer = c;
  Put(c->image, 5, 5, 0x00123456);
  frisket_shapes::Append(&c->friskets, frisket_shapes::Box(1, 1, 5, 5));
  layer* l = make_picture_scrap(10, 10, 0);
  // Inserting after the queue head's prev link appends at the tail. From here on the layer goes
  // away with the canvas and must not be disposed separately.
  insqueue(c->children.prev, &l->link);
  c->selection_active = 1;
  EXPECT_EQ(revert_picture(100, 200, false), c);
  EXPECT_EQ(At(c->image, 5, 5), 0x00123456u);
  EXPECT_EQ(countqueue(&c->friskets), 1);
  EXPECT_EQ(countqueue(&c->children), 1);
  EXPECT_EQ(c->selection_active, 1);
  dispose_picture(c);
}

TEST_F(PictureFill, RevertWithForceEmptiesTheDocument) {
  canvas* c = MakeCanvas(100, 200, 0xFF000000u);
  canvas::main_buffer = c;
  Put(c->image, 5, 5, 0x00123456);
  frisket_shapes::Append(&c->friskets, frisket_shapes::Box(1, 1, 5, 5));
  insqueue(c->children.prev, &make_picture_scrap(10, 10, 0)->link);
  // The flags are set to nonzero, and an extra mask is added, so that each reset checked after the
  // revert is a real change.
  c->frisket_flag1 = 1;
  c->selection_in_mask = 1;
  c->selection_active = 1;
  new_user_mask(c, c, TKdStringUTF8("extra"));
  EXPECT_EQ(revert_picture(100, 200, true), c);
  EXPECT_TRUE(emptyqueue(&c->friskets));
  EXPECT_TRUE(emptyqueue(&c->children));
  EXPECT_TRUE(emptyqueue(&c->user_masks));
  EXPECT_EQ(c->frisket_flag1, 0);
  EXPECT_FALSE(is_selection(c, nullptr));
  // Two kinds of entry could be left over here, but just the canvas entry may remain, and it has
  // to be the selected one.
  ASSERT_EQ(countqueue(&c->mask_entries), 1);
  mask_entry* e = owner_of<mask_entry>(c->mask_entries.next);
  EXPECT_EQ(e->type, mask_type_canvas);
  EXPECT_EQ(e->selected, 1);
  // The name counter restarts at 1, which names the first mask.
  EXPECT_EQ(c->mask_name_counter, 2);
  EXPECT_EQ(Text(e->name).back(), '1');
  EXPECT_EQ(At(c->image, 5, 5), 0x00123456u) << "the image is the caller's to rewrite";
  dispose_picture(c);
}

TEST_F(PictureFill, RevertToANewSizeEmptiesAndReplacesThePlanes) {
  canvas* c = MakeCanvas(100, 200, 0xFF00FF00u);
  canvas::main_buffer = c;
  ASSERT_TRUE(create_impasto_db(c));
  insqueue(c->children.prev, &make_picture_scrap(10, 10, 0)->link);
  // Kept for comparing addresses only; the database behind it may be gone after the revert, so it
  // must not be read.
  IPictureDatabase* old_image = c->image;
  EXPECT_EQ(revert_picture(500, 300, false), c);
  EXPECT_TRUE(emptyqueue(&c->children)) << "a new size implies force";
  EXPECT_EQ(c->height, 500);
  EXPECT_EQ(c->width, 300);
  EXPECT_TRUE(Same(c->bounds, Rect{0, 0, 500, 300}));
  ASSERT_TRUE(c->image.valid());
  EXPECT_NE(static_cast<IPictureDatabase*>(c->image), old_image);
  EXPECT_EQ(c->image.owner, c);
  // 500 rows need three tiles of 240 and 300 columns need two.
  EXPECT_EQ(c->image->GetYTiles(), 3);
  EXPECT_EQ(c->image->GetXTiles(), 2);
  EXPECT_EQ(At(c->image, 499, 299), 0xFF00FF00u) << "the model's fill value";
  ASSERT_TRUE(c->depth_db.valid());
  EXPECT_EQ(c->depth_db->GetYTiles(), 3) << "the depth plane has the new size";
  dispose_picture(c);
}

TEST_F(PictureFill, RevertRefusesSizesItCannotMake) {
  canvas* c = MakeCanvas(100, 200, 0xFF000000u);
  canvas::main_buffer = c;
  frisket_shapes::Append(&c->friskets, frisket_shapes::Box(1, 1, 5, 5));
  // Both calls would empty the document if their sizes were valid, the first by force and the
  // second by its new size. The frisket that survives shows that the size is checked before
  // anything is removed.
  EXPECT_EQ(revert_picture(0, 200, true), nullptr);
  EXPECT_EQ(revert_picture(100, -3, false), nullptr);
  EXPECT_EQ(countqueue(&c->friskets), 1) << "nothing was emptied";
  EXPECT_EQ(c->height, 100);
  EXPECT_FALSE(alerts.empty());
  // Without a current document even a valid size gives null.
  canvas::main_buffer = nullptr;
  EXPECT_EQ(revert_picture(100, 200, true), nullptr);
  dispose_picture(c);
}

TEST_F(PictureFill, OneOpaquePixelGivesItsOwnBounds) {
  layer* l = make_picture_scrap(100, 100, 0xFF000000u);
  l->offset_h = 5;
  l->offset_v = 7;
  l->layer_flag2 = 1;
  Put(l->image, 10, 20, 0x00112233u);
  recompute_mask_bounds(l, false);
  // Bounds are the pixel's place plus the layer's offset: row 10 + 7 = 17 and column 20 + 5 = 25,
  // with the exclusive ends one further.
  EXPECT_TRUE(Same(l->bounds, Rect{17, 25, 18, 26}));
  EXPECT_EQ(l->layer_flag2, 0);
  recompute_mask_bounds(l, true);
  EXPECT_TRUE(Same(l->bounds, Rect{17, 25, 18, 26})) << "the flag does not change the result";
  dispose_picture(l);
}

TEST_F(PictureFill, ContentSpreadOverTilesAndPlanes) {
  layer* l = make_picture_scrap(600, 600, 0xFF000000u);
  Put(l->image, 250, 300, 0x80000000u);
  Put(l->image, 400, 260, 0x10000000u);
  ASSERT_TRUE(create_impasto_db(l));
  Put(l->depth_db, 500, 10, 0x9000u);
  recompute_mask_bounds(l, false);
  // The result is the union over image and depth: top 250 and right 301 come from the first image
  // pixel, left 10 and bottom 501 from the depth pixel.
  EXPECT_TRUE(Same(l->bounds, Rect{250, 10, 501, 301}));

  SInt32 top, left, bottom, right;
  ASSERT_TRUE(find_layer_tile_bounds(l, top, left, bottom, right));
  // Tile bounds are inclusive, unlike pixel bounds. Row 250 lies in tile row 1 and row 500 in tile
  // row 2; column 10 lies in tile column 0 and column 300 in tile column 1.
  EXPECT_EQ(top, 1);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(bottom, 2);
  EXPECT_EQ(right, 1);
  dispose_picture(l);
}

TEST_F(PictureFill, DepthAloneGivesTheBounds) {
  layer* l = make_picture_scrap(300, 300, 0xFF000000u);
  ASSERT_TRUE(create_impasto_db(l));
  // One step away from the flat value 0x8000 is enough to count as content, even though the image
  // is empty throughout.
  Put(l->depth_db, 30, 40, 0x8001u);
  recompute_mask_bounds(l, false);
  EXPECT_TRUE(Same(l->bounds, Rect{30, 40, 31, 41}));
  dispose_picture(l);
}

TEST_F(PictureFill, EmptyLayerGetsTheCanvasClippedToIt) {
  canvas* c = MakeCanvas(300, 400);
  canvas::main_buffer = c;
  layer* l = make_picture_scrap(100, 200, 0xFF000000u);
  l->offset_h = 50;
  l->offset_v = 30;
  recompute_mask_bounds(l, false);
  EXPECT_TRUE(Same(l->bounds, Rect{30, 50, 130, 250}));
  // The layer now spans columns -150 to 50, and the canvas cuts that to 0 to 50.
  l->offset_h = -150;
  recompute_mask_bounds(l, false);
  EXPECT_TRUE(Same(l->bounds, Rect{30, 0, 130, 50}));
  dispose_picture(l);
  dispose_picture(c);
}

TEST_F(PictureFill, CanvasesAndAttachedLayersKeepTheirBounds) {
  canvas* c = MakeCanvas(50, 50, 0x00000000u);
  c->bounds = Rect{1, 2, 3, 4};
  // The parameter is a layer pointer, so the canvas is passed by way of its picture base. Its
  // image is opaque, so a recomputation would have replaced the odd bounds set above.
  recompute_mask_bounds(reinterpret_cast<layer*>(static_cast<picture*>(c)), false);
  EXPECT_TRUE(Same(c->bounds, Rect{1, 2, 3, 4}));

  layer* l = make_picture_scrap(50, 50, 0xFF000000u);
  l->floating = 1;
  l->attached_kind = 2;
  l->bounds = Rect{1, 2, 3, 4};
  // The flag is cleared when bounds are recomputed, so finding it still set shows that the layer
  // was turned away before any work.
  l->layer_flag2 = 1;
  recompute_mask_bounds(l, false);
  EXPECT_TRUE(Same(l->bounds, Rect{1, 2, 3, 4}));
  EXPECT_EQ(l->layer_flag2, 1);
  l->kind = kKindGroup;
  // With the attachment removed, the kind alone must be what stops the recomputation.
  l->attached_kind = 0;
  recompute_mask_bounds(l, false);
  EXPECT_TRUE(Same(l->bounds, Rect{1, 2, 3, 4})) << "only pixel and media layers";
  recompute_mask_bounds(nullptr, false);
  dispose_picture(l);
  dispose_picture(c);
}

TEST_F(PictureFill, DatabaseBoundsOfConstantContentAreNone) {
  layer* l = make_picture_scrap(300, 300, 0xFF000000u);
  Rect r{3, 4, 200, 250};
  // The last argument selects the bits compared with the fill: 0xFF000000 looks at the mask byte
  // only, while -1 looks at the whole word. When nothing differs, the result is false and the
  // rectangle stays as passed.
  EXPECT_FALSE(find_database_bounds(l->image, r, static_cast<SInt32>(0xFF000000u)));
  EXPECT_TRUE(Same(r, Rect{3, 4, 200, 250}));
  Put(l->image, 100, 100, 0xFF123456u);
  EXPECT_FALSE(find_database_bounds(l->image, r, static_cast<SInt32>(0xFF000000u))) << "colour does not count";
  EXPECT_TRUE(find_database_bounds(l->image, r, -1));
  EXPECT_TRUE(Same(r, Rect{100, 100, 101, 101}));
  // The rectangle is also the area searched. The pixel at 100, 100 lies outside this one, so
  // nothing is found although the plane has content.
  Rect beyond{290, 290, 900, 900};
  EXPECT_FALSE(find_database_bounds(l->image, beyond, -1));
  EXPECT_TRUE(Same(beyond, Rect{290, 290, 900, 900}));
  EXPECT_FALSE(find_database_bounds(picture_database(), r, -1));
  dispose_picture(l);
}

}  // namespace
