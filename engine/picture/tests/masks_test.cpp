// User masks, layer masks, mask entries, one-value reads and the transparency combination.
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/tests/model_fixture.h"

namespace {

// Gives each test a 100 by 100 canvas with a 50 by 50 floater hung into its children. The
// floater's name, "Sky", is what generated mask names are built from.
class Masks : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    c = MakeCanvas(100, 100, 0xFF000000);
    ASSERT_NE(c, nullptr);
    Rect r{0, 0, 50, 50};
    floater = make_floating_picture(c, &r, 0xFF000000);
    floater->name = TKdStringUTF8("Sky");
    insqueue(c->children.prev, &floater->link);
  }
  void TearDown() override {
    dispose_picture(c);
    ModelTest::TearDown();
  }

  // Lists type and name of each entry in list order. The links sit inside the entries, so owner_of
  // leads from a link back to its entry, and the loop stops at the list head, which has none.
  std::vector<std::pair<int, std::string>> Entries() const {
    std::vector<std::pair<int, std::string>> out;
    for (queue* q = c->mask_entries.next; q != &c->mask_entries; q = q->next)
      out.emplace_back(owner_of<mask_entry>(q)->type, Text(owner_of<mask_entry>(q)->name));
    return out;
  }

  canvas* c = nullptr;
  layer* floater = nullptr;
};

using Entry = std::pair<int, std::string>;

}  // namespace

// The entries are made in the order user, layer user, layer mask, but end up as layer mask (4),
// layer user (3), user (2), behind the "Mask 0" that was there before. The number in a generated
// name is one more than the user masks the layer already has: the first mask is "Sky Mask 1", and
// the entry made after it "Sky Mask 2".
TEST_F(Masks, EntriesArePlacedByType) {
  TKdStringUTF8 none;
  user_mask* canvas_mask = new_user_mask(c, c, TKdStringUTF8("Clouds"));
  user_mask* layer_mask_user = new_user_mask(c, floater, TKdStringUTF8(""));
  ASSERT_NE(canvas_mask, nullptr);
  ASSERT_NE(layer_mask_user, nullptr);
  EXPECT_EQ(Text(canvas_mask->name), "Clouds");
  EXPECT_EQ(Text(layer_mask_user->name), "Sky Mask 1");  // a layer's mask names the layer

  TKdStringUTF8 user_name("Clouds");
  mask_entry* user = new_mask(c, c, mask_type_user, user_name, canvas_mask);
  TKdStringUTF8 layer_user_name;
  mask_entry* layer_user = new_mask(c, floater, mask_type_layer_user, layer_user_name, layer_mask_user);
  floater->layer_mask_ptr = new layer_mask();
  TKdStringUTF8 lm_name;
  mask_entry* lm = new_mask(c, floater, mask_type_layer_mask, lm_name, nullptr);
  ASSERT_NE(user, nullptr);
  ASSERT_NE(layer_user, nullptr);
  ASSERT_NE(lm, nullptr);
  EXPECT_EQ(Entries(), (std::vector<Entry>{{0, "Mask 0"}, {4, "Sky Layer Mask"}, {3, "Sky Mask 2"}, {2, "Clouds"}}));
  // Pointers are kept whole.
  EXPECT_EQ(user->mask, canvas_mask);
  // An entry for the canvas's own mask has no owner; an entry for a layer's mask points to the
  // layer.
  EXPECT_EQ(user->owner, nullptr);
  EXPECT_EQ(layer_user->owner, floater);
  EXPECT_EQ(layer_user->mask, layer_mask_user);
  // No mask was passed for this entry, so new_mask took the one hanging on the floater.
  EXPECT_EQ(lm->mask, floater->layer_mask_ptr);
  // The name argument works both ways: it went in empty and came back with the generated name.
  EXPECT_EQ(Text(lm_name), "Sky Layer Mask");

  TKdStringUTF8 refused;
  // The colour type and a type outside the known ones give null, and the list stays at four
  // entries.
  EXPECT_EQ(new_mask(c, c, mask_type_colour, refused, nullptr), nullptr);
  EXPECT_EQ(new_mask(c, c, static_cast<mask_type>(5), refused, nullptr), nullptr);
  EXPECT_EQ(countqueue(&c->mask_entries), 4);

  // Selecting an entry clears the others, so the sum over the list is 1. Null clears them all.
  select_mask(c, layer_user);
  int selected = 0;
  for (queue* q = c->mask_entries.next; q != &c->mask_entries; q = q->next) selected += owner_of<mask_entry>(q)->selected;
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(layer_user->selected, 1);
  select_mask(c, nullptr);
  EXPECT_EQ(layer_user->selected, 0);
}

TEST_F(Masks, LayerMaskEntryGoesFirstIntoAnEmptyList) {
  // Removes the "Mask 0" entry as well, so the layer mask entry has nothing to be placed behind
  // and becomes the first.
  dispose_mask_entries(c);
  ASSERT_TRUE(emptyqueue(&c->mask_entries));
  TKdStringUTF8 name;
  new_mask(c, floater, mask_type_layer_mask, name, nullptr);
  TKdStringUTF8 second;
  new_mask(c, floater, mask_type_layer_user, second, nullptr);
  EXPECT_EQ(Entries(), (std::vector<Entry>{{4, "Sky Layer Mask"}, {3, "Sky Mask 1"}}));
}

// The limit is 32 user masks for each picture. The next request returns null, raises one alert and
// leaves the list unchanged.
TEST_F(Masks, ThirtyThirdUserMaskIsRefused) {
  for (int i = 0; i < 32; ++i) ASSERT_NE(new_user_mask(c, floater, TKdStringUTF8("m")), nullptr) << i;
  EXPECT_EQ(new_user_mask(c, floater, TKdStringUTF8("m")), nullptr);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("569"), std::string::npos) << alerts[0];
  EXPECT_EQ(countqueue(&floater->user_masks), 32);
  // Another picture has its own limit.
  EXPECT_NE(new_user_mask(c, c, TKdStringUTF8("")), nullptr);
}

TEST_F(Masks, PlaneIsAQuarterOfTheWidthRoundedUp) {
  // The height comes first, so these pictures are 960 and 961 pixels wide. One word of the plane
  // holds four mask bytes: 960 / 4 = 240 words fill one tile, and 961 rounds up to 241 and needs a
  // second.
  layer* narrow = make_picture_scrap(10, 960, 0);
  layer* wider = make_picture_scrap(10, 961, 0);
  user_mask* a = new_user_mask(c, narrow, TKdStringUTF8("a"));
  user_mask* b = new_user_mask(c, wider, TKdStringUTF8("b"));
  EXPECT_EQ(a->plane->GetXTiles(), 1);  // 240 words: 960 mask bytes
  EXPECT_EQ(b->plane->GetXTiles(), 2);  // 241 words
  EXPECT_EQ(a->level, 0x8000);
  EXPECT_EQ(a->range, -65536);
  EXPECT_EQ(a->visible, 0);
  dispose_picture(narrow);
  dispose_picture(wider);
}

TEST_F(Masks, ClearingARectangleSetsOnlyItsValues) {
  layer* wide = make_picture_scrap(300, 4000, 0);
  user_mask* m = new_user_mask(c, wide, TKdStringUTF8("m"));
  Rect r{230, 950, 250, 970};  // across a tile row and a tile column of the plane
  EXPECT_TRUE(clear_user_mask_rect(m, &r));
  // The samples are the last value before the rectangle, the first and last inside it and the
  // first after it, since bottom and right are exclusive. Columns 959 and 960 lie on either side
  // of the tile edge.
  for (SInt16 y : {229, 230, 249, 250})
    for (SInt16 x : {949, 950, 959, 960, 969, 970}) {
      const bool inside = y >= 230 && y < 250 && x >= 950 && x < 970;
      EXPECT_EQ(m->plane->GetMaskPixel(y, x), inside ? 0xFF000000u : 0u) << y << "," << x;
    }
  // Outside the plane: the tile cannot be had.
  Rect beyond{0, 5000, 10, 5010};
  // Column 5000 lies beyond the 4000 mask columns of the plane.
  EXPECT_FALSE(clear_user_mask_rect(m, &beyond));
  dispose_picture(wide);
}

TEST_F(Masks, FloaterLayerMaskIsClearedInMaskCoordinates) {
  floater->offset_h = 5;
  floater->offset_v = 7;
  layer_mask* lm = new layer_mask();
  floater->layer_mask_ptr = lm;
  // The plane is 50 words wide and 200 rows high, which makes 200 mask values across.
  ASSERT_TRUE(picture_database::new_database(lm->plane, floater, 50, 200, 0, tile_data_pixels, true, 0, 0));
  // A Rect starts with top, then left: the mask's origin is row 2, column 3.
  lm->update_rect = Rect{2, 3, 0, 0};
  lm->mask_rect = Rect{0, 0, 200, 200};
  canvas::main_buffer = c;
  set_floating_picture(c, floater);
  Rect r{10, 10, 11, 11};
  TKdStringUTF8 name;
  mask_entry* e = new_mask(c, floater, mask_type_layer_mask, name, nullptr);
  clear_mask_rect(e, &r);
  // (10, 10) + (5, 7) - (3, 2) = (12, 15)
  EXPECT_EQ(lm->plane->GetMaskPixel(15, 12), 0xFF000000u);
  // The same position without the shift must stay untouched, which shows that the rectangle was
  // really converted.
  EXPECT_EQ(lm->plane->GetMaskPixel(10, 10), 0u);
  EXPECT_EQ(lm->GetFullRect().left, 3);
  EXPECT_EQ(lm->GetFullRect().top, 2);
  EXPECT_EQ(lm->GetUpdateRect().top, 0);
}

// Values run from 0 to 199 and so fit into the one byte of a mask. Each result names its source:
// 39 is row 3, column 9.
TEST_F(Masks, OneValueAtTheEdgeWithAndWithoutWrap) {
  layer* p = make_picture_scrap(20, 10, 0);
  user_mask* m = new_user_mask(c, p, TKdStringUTF8("m"));
  // Each column x of row y holds the value 10 * y + x.
  for (SInt16 y = 0; y < 20; ++y) {
    UInt32 row[10];
    for (int x = 0; x < 10; ++x) row[x] = static_cast<UInt32>(10 * y + x) << 24;
    RIP_pb_put_mask(m->plane, y, 0, 10, row, 3, false);
  }
  // The value comes back in the top byte of the word, and the shift brings it down to 0 to 255.
  auto at = [&](SInt16 x, SInt16 y) { return static_cast<int>(load_pixel_mask(p, m, x, y) >> 24); };
  // Mode 2 shifts columns by the vertical repetition: y = 21 is row 1 of the next one, column 2 +
  // 3 = 5, value 15. Mode 3 shifts rows by the horizontal repetition: x = 12 is column 2, row 1 +
  // 4 = 5, value 52. With wraps at 0 the mode does not matter and positions are clamped.
  struct Case {
    UInt8 wraps;
    SInt16 mode, shift, x, y;
    int expected;
  } cases[] = {
      {0, 0, 0, -1, 3, 30},     // clamped to column 0
      {0, 0, 0, 12, 25, 199},   // clamped to the last column and row
      {1, 1, 0, -1, 3, 39},     // wrapped to column 9
      {1, 1, 0, 11, -1, 191},   // row 19, column 1
      {1, 2, 3, 2, 21, 15},     // one repetition down: row 1, columns shifted by 3
      {1, 2, 3, 2, -1, 199},    // one repetition up: row 19, column 2 - 3 wraps to 9
      {1, 3, 4, 12, 1, 52},     // one repetition right: column 2, rows shifted by 4
      {1, 7, 0, -1, 3, 30},     // unknown mode: clamped
  };
  for (const Case& k : cases) {
    p->wraps = k.wraps;
    p->wrap_type = k.mode;
    p->wrap_offset = k.shift;
    EXPECT_EQ(at(k.x, k.y), k.expected) << "mode " << k.mode << " at " << k.x << "," << k.y;
  }
  dispose_picture(p);
}

TEST_F(Masks, TransparencyCombination) {
  SInt16 m, r, g, b;
  // With t = 0 there is nothing to combine, and false tells the caller so.
  EXPECT_FALSE(trans_mask_load(0x00112233, 0, m, r, g, b));
  // The result is 255 - (t + (255 - t) * (255 - a) / 255), where a is the pixel's top byte;
  // multiplying by 257, adding 0x8000 and shifting by 16 stands for the rounded division. For a =
  // 128 and t = 100 the product 155 * 127 gives 77, so m is 255 - 177 = 78.
  struct Case {
    UInt32 pixel;
    int t;
    int m;
  } cases[] = {
      {0x00FFFFFF, 128, 0},    // a pixel without transparency stays opaque
      {0xFF000000, 128, 127},  // a transparent one takes 255 - t
      {0x80000000, 255, 0},    // t = 255
      {0x80000000, 100, 255 - (100 + (((155 * 127 * 257) + 0x8000) >> 16))},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(trans_mask_load(k.pixel, k.t, m, r, g, b));
    EXPECT_EQ(m, k.m) << std::hex << k.pixel << " " << std::dec << k.t;
  }
  // The colour bytes come out unchanged, whatever t is applied to the mask.
  trans_mask_load(0x00123456, 1, m, r, g, b);
  EXPECT_EQ(r, 0x12);
  EXPECT_EQ(b, 0x56);
}

TEST_F(Masks, OriginOfTheLayerBeingPainted) {
  // No picture is given and none is being painted, so the origin is 0.
  EXPECT_EQ(GetOrgX(nullptr), 0);
  floater->offset_h = -50;
  floater->offset_v = -40;
  EXPECT_EQ(GetOrgX(floater), -50);
  EXPECT_EQ(GetOrgY(floater), -40);
  // With a null argument the picture being painted is used instead.
  main_drawing_picture = floater;
  EXPECT_EQ(GetOrgY(nullptr), -40);
  floater->layer_mask_ptr = new layer_mask();
  // While a layer mask is painted, the origin is the sum of the corners of its two rectangles: X
  // is 9 + 1 = 10 and Y is 6 + 1 = 7. The layer's own offset of -50, -40 takes no part.
  floater->layer_mask_ptr->update_rect = Rect{6, 9, 0, 0};
  floater->layer_mask_ptr->mask_rect = Rect{1, 1, 10, 10};
  mask_entry painting;
  painting.type = mask_type_layer_mask;
  main_drawing_mask = &painting;
  EXPECT_EQ(GetOrgX(nullptr), 10);
  EXPECT_EQ(GetOrgY(floater), 7);
  // For a user mask the origin is again the layer's offset.
  painting.type = mask_type_user;
  EXPECT_EQ(GetOrgX(floater), -50);
}

TEST_F(Masks, LayerMaskDisposalAndVisibility) {
  floater->layer_mask_ptr = new layer_mask();
  // A new layer mask starts hidden.
  EXPECT_FALSE(is_layer_mask_visible(floater));
  floater->layer_mask_ptr->visible = 1;
  EXPECT_TRUE(is_layer_mask_visible(floater));
  EXPECT_EQ(get_visible_user_mask(floater), floater->layer_mask_ptr);
  // The canvas has no layer mask of its own. It answers for its current floater, and so gives true
  // only after set_floating_picture.
  EXPECT_FALSE(is_layer_mask_visible(c));
  set_floating_picture(c, floater);
  EXPECT_TRUE(is_layer_mask_visible(c));
  EXPECT_EQ(get_visible_user_mask(c), floater->layer_mask_ptr);
  // Hiding the layer mask lets the canvas's own user masks decide the next results.
  floater->layer_mask_ptr->visible = 0;
  user_mask* a = new_user_mask(c, c, TKdStringUTF8("a"));
  user_mask* b = new_user_mask(c, c, TKdStringUTF8("b"));
  EXPECT_EQ(get_visible_user_mask(c), nullptr);
  b->visible = 1;
  EXPECT_EQ(get_visible_user_mask(c), b);
  // With both visible, the mask made first is returned, not the one shown last.
  a->visible = 1;
  EXPECT_EQ(get_visible_user_mask(c), a);
  EXPECT_FALSE(layer_mask_cover_oversize(floater, Rect{0, 0, 1, 1}, true));

  // The active canvas's layers model keeps layer masks.
  canvas::main_buffer = c;
  // While layers_model is set on the active canvas, dispose_layer_mask leaves the mask in place.
  // Once the pointer is cleared, the same call frees the mask and sets layer_mask_ptr to null.
  c->layers_model = NewPtr(4);
  dispose_layer_mask(floater);
  EXPECT_NE(floater->layer_mask_ptr, nullptr);
  DisposePtr(c->layers_model);
  c->layers_model = nullptr;
  dispose_layer_mask(floater);
  EXPECT_EQ(floater->layer_mask_ptr, nullptr);

  // Only a goes; b stays in the list until dispose_mask_params empties both the user masks and the
  // entries.
  delete_user_mask(c, a);
  EXPECT_EQ(countqueue(&c->user_masks), 1);
  dispose_mask_params(c);
  EXPECT_TRUE(emptyqueue(&c->user_masks));
  EXPECT_TRUE(emptyqueue(&c->mask_entries));
}
