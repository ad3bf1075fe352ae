// Items of the document tree: factories, current floater, disposal and destruction order.
#include <vector>

#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/tests/model_fixture.h"

namespace {

// Counts the destruction of objects that items own.
int destroyed = 0;

struct CountedPart : shape_part {
  ~CountedPart() override { ++destroyed; }
};

struct CountedAttachment : picture_attachment {
  ~CountedAttachment() override { ++destroyed; }
};

struct CountedWet : DigitalWet {
  ~CountedWet() override { ++destroyed; }
};

struct CountedLayer : layer {
  ~CountedLayer() override { ++destroyed; }
};

using PictureModel = ModelTest;

void Append(cruiser_group* group, cruiser* child) { insqueue(group->children.prev, &child->link); }

}  // namespace

TEST_F(PictureModel, PictureScrapRefusesSizesWithoutLeavingAnything) {
  EXPECT_EQ(make_picture_scrap(0, 10, 0), nullptr);
  EXPECT_EQ(make_picture_scrap(10, -1, 0), nullptr);
  EXPECT_EQ(make_picture_scrap(nullptr, 10, 10, 0), nullptr);
  EXPECT_EQ(ListLength(), 0);
  // The caller's layer is not taken over when its size is refused.
  layer* own = new layer();
  EXPECT_EQ(make_picture_scrap(own, 0, 10, 0), nullptr);
  EXPECT_FALSE(own->image.valid());
  dispose_picture_scrap(own);
}

TEST_F(PictureModel, PictureScrapHasItsSizeUnitsAndFill) {
  layer* scrap = make_picture_scrap(100, 50, 0xFF000000);
  ASSERT_NE(scrap, nullptr);
  EXPECT_EQ(scrap->height, 100);
  EXPECT_EQ(scrap->width, 50);
  EXPECT_EQ(scrap->is_canvas, 0);
  EXPECT_EQ(scrap->floating, 0);
  EXPECT_EQ(scrap->width_unit, 2);
  EXPECT_EQ(scrap->height_unit, 2);
  EXPECT_EQ(scrap->resolution_unit, 1);
  EXPECT_FLOAT_EQ(scrap->resolution, 72.0f);
  ASSERT_TRUE(scrap->image.valid());
  EXPECT_EQ(scrap->image->GetPixel(99, 49), 0xFF000000u);
  EXPECT_EQ(scrap->image.owner, scrap);
  EXPECT_EQ(Text(scrap->identifier), std::to_string(reinterpret_cast<intptr_t>(static_cast<cruiser*>(scrap))));
  dispose_picture_scrap(scrap);
}

TEST_F(PictureModel, FloatingPictureCoversWholeTilesWithAMargin) {
  canvas* c = MakeCanvas(300, 400);
  ASSERT_NE(c, nullptr);
  Rect r{10, 20, 110, 220};
  layer* f = make_floating_picture(c, &r, 0xFF000000);
  ASSERT_NE(f, nullptr);
  // The union of the rectangle and the canvas, 50 pixels around each: 400 x 500, in whole tiles.
  EXPECT_EQ(f->height, 480);
  EXPECT_EQ(f->width, 720);
  EXPECT_EQ(f->origin_h, 70);
  EXPECT_EQ(f->origin_v, 60);
  EXPECT_EQ(f->floating, 1);
  // Neither the rectangle nor the canvas grows.
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(c->bounds.bottom, 300);
  EXPECT_EQ(c->bounds.right, 400);

  // A rectangle reaching off the canvas starts its content at the margin.
  Rect off{-30, -40, 20, 20};
  layer* g = make_floating_picture(c, &off, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->origin_h, 50);
  EXPECT_EQ(g->origin_v, 50);
  EXPECT_EQ(g->height % 240, 0);

  // Without a canvas: a plain picture of the rectangle's size.
  layer* plain = make_floating_picture(nullptr, &r, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->height, 100);
  EXPECT_EQ(plain->width, 200);
  EXPECT_EQ(plain->floating, 0);

  dispose_picture(plain);
  dispose_picture(g);
  dispose_picture(f);
  dispose_picture(c);
}

TEST_F(PictureModel, GroupDisposesEveryChildAndWhatTheyOwn) {
  destroyed = 0;
  cruiser_group* group = new cruiser_group();
  cruiser_group* inner = new cruiser_group();
  shape* s = new shape();
  insqueue(s->owned.prev, &(new CountedPart())->link);
  insqueue(s->owned.prev, &(new CountedPart())->link);
  layer* pic = make_picture_scrap(new CountedLayer(), 20, 20, 0);
  ASSERT_NE(pic, nullptr);
  pic->attachment = new CountedAttachment();
  auto* note = new annotation();
  insqueue(&pic->annotations, &note->link);
  pic->digital_wet = new CountedWet();
  Append(inner, pic);
  Append(group, s);
  Append(group, inner);
  Append(group, new cruiser());
  dispose_cruiser(group);
  // Two shape parts, the attachment, the wet paint and the layer itself.
  EXPECT_EQ(destroyed, 5);
  dispose_cruiser(nullptr);
  dispose_picture(nullptr);
  dispose_picture_scrap(nullptr);
}

TEST_F(PictureModel, SharedPictureIsDisposedByItsLastUser) {
  destroyed = 0;
  layer* pic = make_picture_scrap(new CountedLayer(), 10, 10, 0);
  pic->use_count = 3;
  dispose_picture(pic);
  dispose_picture(pic);
  EXPECT_EQ(pic->use_count, 1);
  EXPECT_EQ(destroyed, 0);
  dispose_picture(pic);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(PictureModel, DisposedPictureLeavesTheEngineGlobals) {
  layer* pattern = make_picture_scrap(16, 16, 0);
  layer* source = make_picture_scrap(16, 16, 0);
  layer* drawing = make_picture_scrap(16, 16, 0);
  main_drawing_picture = drawing;
  clone_source = source;
  cruiser::active_cruiser = drawing;

  // Without a current pattern the clone source is simply gone.
  dispose_picture(source);
  EXPECT_EQ(clone_source, nullptr);

  // With one, the pattern becomes the clone source, tiling.
  source = make_picture_scrap(16, 16, 0);
  clone_source = source;
  current_library_pattern = pattern;
  dispose_picture(source);
  EXPECT_EQ(clone_source, pattern);
  EXPECT_EQ(pattern->wraps, 1);

  dispose_picture(drawing);
  EXPECT_EQ(main_drawing_picture, nullptr);
  EXPECT_EQ(cruiser::active_cruiser, nullptr);
  current_library_pattern = nullptr;
  clone_source = nullptr;
  dispose_picture(pattern);
}

TEST_F(PictureModel, FloatingLayerDisposesItsAttachedPicture) {
  destroyed = 0;
  layer* holder = make_picture_scrap(10, 10, 0);
  holder->floating = 1;
  holder->attached_kind = 1;
  holder->attached_picture = make_picture_scrap(new CountedLayer(), 10, 10, 0);
  layer* not_floating = make_picture_scrap(10, 10, 0);
  auto* kept = make_picture_scrap(new CountedLayer(), 10, 10, 0);
  not_floating->attached_kind = 1;
  not_floating->attached_picture = kept;
  dispose_picture(holder);
  EXPECT_EQ(destroyed, 1);
  dispose_picture(not_floating);
  EXPECT_EQ(destroyed, 1);
  dispose_picture(kept);
  EXPECT_EQ(destroyed, 2);
}

TEST_F(PictureModel, CacheDirtyWithoutACachedPicture) {
  cruiser item;
  EXPECT_EQ(item.cache_dirty, 0);
  EXPECT_TRUE(item.GetCacheDirty());
  EXPECT_EQ(item.cache_dirty, 1);
  cruiser cache;
  item.cached_picture = &cache;
  item.SetCacheDirty(false);
  EXPECT_FALSE(item.GetCacheDirty());
  EXPECT_EQ(item.GetCachedPicture(), &cache);
  layer plain;
  EXPECT_TRUE(plain.PoseAsFloatingPictureType(true));
  EXPECT_FALSE(plain.PoseAsFloatingPictureType(false));
}

TEST_F(PictureModel, CurrentFloaterAndActiveItem) {
  canvas* c = MakeCanvas(100, 100);
  ASSERT_NE(c, nullptr);
  Rect r{0, 0, 10, 10};
  layer* f = make_floating_picture(c, &r, 0xFF000000);
  Append(c, f);
  canvas::main_buffer = c;

  reset_active_cruiser();
  EXPECT_EQ(cruiser::active_cruiser, c);

  set_floating_picture(c, f);
  EXPECT_EQ(c->current_floater, f);
  EXPECT_EQ(f->selected, 1);
  EXPECT_EQ(c->selected, 0);
  EXPECT_TRUE(c->changes);
  EXPECT_EQ(cruiser::active_cruiser, f);
  reset_active_cruiser();
  EXPECT_EQ(cruiser::active_cruiser, f);

  c->marquee_shown = 1;
  set_floating_picture(c, nullptr);
  EXPECT_EQ(c->current_floater, nullptr);
  EXPECT_EQ(c->selected, 1);
  EXPECT_EQ(c->marquee_shown, 0);
  EXPECT_EQ(cruiser::active_cruiser, nullptr);

  // The clone-source layer asks for the embedded copy to be rebuilt.
  c->clone_source_invalid = 0;
  f->attributes |= kCruiserCloneSource;
  set_floating_picture(c, f);
  EXPECT_TRUE(c->IsEmbeddedCloneSourceInvalid());

  // Another canvas than the active one leaves the active item alone.
  canvas* other = MakeCanvas(10, 10);
  set_floating_picture(other, nullptr);
  EXPECT_EQ(cruiser::active_cruiser, f);

  dispose_picture(other);
  dispose_picture(c);
  EXPECT_EQ(canvas::main_buffer, nullptr);
}

TEST_F(PictureModel, DryingTakesTheCurrentPixelLayerOrTheCanvas) {
  canvas* c = MakeCanvas(50, 50);
  Rect r{0, 0, 10, 10};
  layer* f = make_floating_picture(c, &r, 0);
  Append(c, f);
  // Counts the drying calls and which picture each dried.
  struct CountingWet : DigitalWet {
    void DryAll(picture* p, SInt32) override { dried.push_back(p); }
    std::vector<picture*> dried;
  };
  auto* canvas_wet = new CountingWet();
  auto* layer_wet = new CountingWet();
  c->digital_wet = canvas_wet;
  f->digital_wet = layer_wet;
  DryDigitalWetWithUndo();  // no active canvas
  EXPECT_TRUE(canvas_wet->dried.empty());
  canvas::main_buffer = c;
  DryDigitalWetWithUndo();
  EXPECT_EQ(canvas_wet->dried, std::vector<picture*>{c});
  set_floating_picture(c, f);
  DryDigitalWetWithUndo();
  EXPECT_EQ(layer_wet->dried, std::vector<picture*>{f});
  f->kind = kKindWaterColour;
  DryDigitalWetWithUndo();
  EXPECT_EQ(canvas_wet->dried, (std::vector<picture*>{c, c}));
  dispose_picture(c);
}

namespace {

// The wet rectangle is the bounding box of the non-zero wet pixels with its bottom and right on the last
// wet row and column themselves (not one past them).
TEST_F(PictureModel, WetRectangleHoldsTheLastWetRowAndColumn) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> wet;  // (y, x)
    Rect expected;
    bool all_dry;
  };
  // The canvas is 150 x 200 (height x width): its last row is 149, its last column 199.
  const Case cases[] = {
      {"nothing wet", {}, Rect{0, 0, 0, 0}, true},
      {"one pixel at the origin", {{0, 0}}, Rect{0, 0, 0, 0}, false},
      {"one pixel inside", {{40, 60}}, Rect{40, 60, 40, 60}, false},
      {"two corners of a box", {{5, 70}, {130, 7}}, Rect{5, 7, 130, 70}, false},
      {"the last row and column", {{149, 199}, {10, 20}}, Rect{10, 20, 149, 199}, false},
  };
  for (const Case& k : cases) {
    canvas* c = MakeCanvas(150, 200);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(picture_database::new_database(c->wet_db, c, 200, 150, 0, tile_data_pixels, true, 0, 0));
    for (auto [y, x] : k.wet) {
      UInt32 paint = 0x80102030;
      RIP_pb_put(c->wet_db, static_cast<SInt16>(y), static_cast<SInt16>(x), 1, &paint);
    }
    DigitalWet wet;
    wet.SetWetRect(c);
    SCOPED_TRACE(k.what);
    ExpectRect(*wet.GetWetRect(), k.expected.top, k.expected.left, k.expected.bottom, k.expected.right);
    EXPECT_EQ(wet.AllDry(), k.all_dry);
    dispose_picture(c);
  }
}

}  // namespace
