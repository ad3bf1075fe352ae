// The canvas factory, its fields, file names, the modified flag and its destruction.
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/panels/layers_palette.h"
#include "engine/picture/selection/marquee.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/tests/model_fixture.h"

namespace {

using Canvas = ModelTest;

}  // namespace

// The limit applies to height and width separately: 16382 x 1 and 1 x 16382 are made, while 16383
// is refused even beside a side of 10. A refused size gives a null canvas, so the fields are read,
// and the canvas disposed, just for the sizes that were made.
TEST_F(Canvas, FactoryAcceptsSidesFromOneTo16382) {
  struct Case {
    SInt16 height, width;
    bool made;
  } cases[] = {{16382, 1, true}, {1, 16382, true}, {16383, 10, false}, {10, 16383, false},
               {0, 10, false},   {10, 0, false},   {-5, 10, false},    {1, 1, true}};
  for (const Case& k : cases) {
    canvas* c = MakeCanvas(k.height, k.width);
    EXPECT_EQ(c != nullptr, k.made) << k.height << " x " << k.width;
    if (c) {
      EXPECT_EQ(c->height, k.height);
      EXPECT_EQ(c->width, k.width);
      EXPECT_EQ(c->bounds.bottom, k.height);
      EXPECT_EQ(c->bounds.right, k.width);
      dispose_picture(c);
    }
  }
}

TEST_F(Canvas, NewCanvasViewGeometryAndNames) {
  // MakeCanvas takes the height before the width, so this picture is 301 rows by 401 columns.
  canvas* c = MakeCanvas(301, 401, 0xFFFFFFFF, "/photos/summer/garden.jpg");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->is_canvas, 1);
  EXPECT_EQ(c->selected, 1);
  EXPECT_EQ(c->current_floater, nullptr);
  EXPECT_EQ(c->window_rect.top, 100);
  EXPECT_EQ(c->window_rect.left, 100);
  EXPECT_EQ(c->window_rect.bottom, 300);
  EXPECT_EQ(c->window_rect.right, 300);
  // Centres are 16.16 fixed point with the horizontal value first. The window runs from 100 to 300
  // both ways, so its middle is (100 + 300) / 2 = 200, shifted up by 16 bits.
  EXPECT_EQ(c->window_centre[0], 200 << 16);
  EXPECT_EQ(c->window_centre[1], 200 << 16);
  EXPECT_EQ(c->picture_centre[0], 200 << 16);  // 401 / 2 rounds down
  EXPECT_EQ(c->picture_centre[1], 150 << 16);
  EXPECT_EQ(c->zoom, 0x10000);
  // The transforms take the picture centre to the window centre.
  const Point centre{150, 200};
  Point w;
  c->_picture_point_to_window_point(&centre, &w);
  EXPECT_EQ(w.h, 200);
  EXPECT_EQ(w.v, 200);

  EXPECT_FLOAT_EQ(c->resolution, 72.0f);
  EXPECT_EQ(c->display_words[0], 256);
  EXPECT_EQ(c->display_words[1], 7);
  EXPECT_EQ(c->resolution_unit, 1);
  EXPECT_EQ(c->tool_words[7], 1);
  EXPECT_EQ(c->golden_grid.lines[2].color, 0xE11E2Eu);
  EXPECT_EQ(c->layout_grid.lines[0].color, 0x45398Cu);
  EXPECT_TRUE(c->IsEmbeddedCloneSourceInvalid());
  ASSERT_NE(c->ruler_info, nullptr);
  EXPECT_EQ(c->ruler_info->second, 2);
  ASSERT_NE(c->guide_info, nullptr);
  EXPECT_TRUE(emptyqueue(&c->guide_info->horizontal));

  EXPECT_EQ(Text(c->name), "garden.jpg");
  EXPECT_EQ(Text(c->getFileName()), "garden.jpg");
  EXPECT_EQ(Text(c->getPathPOSIX()), "/photos/summer/");
  // The global keeps the whole path, while the canvas splits it into a name and a folder that ends
  // in its slash.
  EXPECT_EQ(Text(dozov_InputFileName), "/photos/summer/garden.jpg");
  // Row 300, column 400 is the last pixel of a 301 x 401 picture, so the fill has reached the far
  // corner.
  EXPECT_EQ(c->image->GetPixel(300, 400), 0xFFFFFFFFu);

  // A folder of just the root slash reads back as empty text, unlike "/a/b/", which keeps its
  // closing slash.
  c->setPathPOSIX(TKdStringUTF8("/"));
  EXPECT_EQ(Text(c->getPathPOSIX()), "");
  c->setFullPathPOSIX(TKdStringUTF8("/a/b/c.png"));
  EXPECT_EQ(Text(c->getPathPOSIX()), "/a/b/");
  EXPECT_EQ(Text(c->getFileName()), "c.png");
  dispose_picture(c);
}

TEST_F(Canvas, FirstMaskEntryIsMadeAndSelected) {
  canvas* c = MakeCanvas(20, 20);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(countqueue(&c->mask_entries), 1);
  mask_entry* first = first_in<mask_entry>(&c->mask_entries);
  EXPECT_EQ(first->type, mask_type_canvas);
  EXPECT_EQ(first->selected, 1);
  // The canvas's own entry is selected but carries no mask, which is why get_selected_mask gives
  // null further down although an entry is selected.
  EXPECT_EQ(first->mask, nullptr);
  EXPECT_EQ(first->owner, nullptr);
  EXPECT_EQ(Text(first->name), "Mask 0");
  EXPECT_EQ(c->mask_name_counter, 1);
  EXPECT_EQ(c->get_selected_mask(), nullptr);
  // The marquee pool is ready, the marquee itself not yet used.
  EXPECT_TRUE(emptyqueue(&c->free_edges));
  EXPECT_EQ(c->marquee_edges.next, nullptr);
  dispose_picture(c);
}

TEST_F(Canvas, SharedDatabaseIsDisposedWithTheCanvas) {
  picture_database db;
  // new_database takes the width first and make_picture_givendb the height first, so 64, 32 here
  // and 32, 64 there describe the same picture.
  ASSERT_TRUE(picture_database::new_database(db, nullptr, 64, 32, 0x00123456, tile_data_pixels, true, 0, 0));
  canvas* c = make_picture_givendb(32, 64, TKdStringUTF8("shared"), db, 0xFFFFFFFF, false);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->image.counted, db.counted);
  EXPECT_EQ(c->image->GetPixel(0, 0), 0x00123456u);  // the given database, not a new one filled white
  dispose_picture(c);
  // The handle still exists, but it shares its counted record with the canvas's image. Disposing
  // the canvas takes the database out of that record, so this handle turns invalid and converts to
  // null instead of pointing at a freed database.
  EXPECT_FALSE(db.valid());
  EXPECT_EQ(static_cast<IPictureDatabase*>(db), nullptr);
}

TEST_F(Canvas, RefusedApplicationMemoryDisposesTheHalfBuiltCanvas) {
  // The limit is the number of blocks the application grants. The ruler record is asked for before
  // the guide record, so 0 stops the first and 1 lets the ruler through and stops the second.
  // These two cases depend on that order in the factory.
  allocation_limit = 0;  // the ruler record is refused
  EXPECT_EQ(MakeCanvas(10, 10), nullptr);
  allocation_limit = 1;  // the guide record is refused
  EXPECT_EQ(MakeCanvas(10, 10), nullptr);
  dozovAllocateMemoryFromApp = nullptr;  // no allocator at all
  EXPECT_EQ(MakeCanvas(10, 10), nullptr);
}

// Assigning to changes does more than store a bool: it also raises the main-loop flag and marks
// thumbnails and layer caches dirty. The side effects run again when the flag is already true, as
// the repeated assignments below rely on.
TEST_F(Canvas, ModifiedFlagSideEffects) {
  canvas* c = MakeCanvas(50, 50);
  ASSERT_NE(c, nullptr);
  Layers* panel = Layers::getInstance();
  // The panel is one shared instance, so its flag is cleared first to make a later true
  // attributable to this test.
  panel->dirty = false;

  c->changes = false;
  EXPECT_FALSE(c->changes);
  EXPECT_EQ(CChangesBool::m_MainLoopChange, 0);

  // Without layers model: only the main-loop flag.
  c->changes = true;
  EXPECT_TRUE(c->changes);
  EXPECT_EQ(CChangesBool::m_MainLoopChange, 1);
  EXPECT_FALSE(panel->dirty);

  c->layers_model = NewPtr(8);
  c->changes = true;
  EXPECT_TRUE(panel->dirty);  // the canvas's own thumbnail

  // With a current floater only the selected layers' caches become dirty.
  Rect r{0, 0, 10, 10};
  layer* a = make_floating_picture(c, &r, 0);
  layer* b = make_floating_picture(c, &r, 0);
  insqueue(c->children.prev, &a->link);
  insqueue(c->children.prev, &b->link);
  // The layers keep pointers to these locals, which stay alive until after dispose_picture at the
  // end of the test.
  cruiser cache_a, cache_b;
  a->cached_picture = &cache_a;
  b->cached_picture = &cache_b;
  set_floating_picture(c, a);
  // Cleared after set_floating_picture, so that a flag seen below can come just from the
  // assignment to changes.
  a->cache_dirty = b->cache_dirty = 0;
  c->changes = true;
  EXPECT_EQ(a->cache_dirty, 1);
  EXPECT_EQ(b->cache_dirty, 0);

  // Not while a mask is painted.
  a->cache_dirty = 0;
  mask_entry painting;
  painting.type = mask_type_layer_mask;
  main_drawing_mask = &painting;
  c->changes = true;
  EXPECT_EQ(a->cache_dirty, 0);
  // The global points at a local entry, so it has to be reset before that entry goes out of scope.
  main_drawing_mask = nullptr;
  dispose_picture(c);
}

TEST_F(Canvas, DestructionReleasesEverythingTheCanvasHolds) {
  canvas* c = MakeCanvas(300, 300, 0xFF000000);
  ASSERT_NE(c, nullptr);
  // Three globals refer to the canvas. Destruction has to null them, or later drawing code would
  // follow pointers to freed memory.
  canvas::main_buffer = c;
  main_drawing_buffer = c;
  main_drawing_picture = c;

  // Layers with their own masks, user masks on both, a traced marquee and tool blocks.
  Rect r{10, 10, 60, 60};
  layer* f = make_floating_picture(c, &r, 0xFF000000);
  insqueue(c->children.prev, &f->link);
  f->layer_mask_ptr = new layer_mask();
  ASSERT_TRUE(picture_database::new_database(f->layer_mask_ptr->plane, f, 20, 80, 0xFFFFFFFF, tile_data_pixels,
                                             true, 0, 0));
  // The count must match the array length, since the array itself does not tell how many blocks it
  // holds. Here that makes three allocations: the array and its two blocks.
  f->layer_mask_ptr->cache_count = 2;
  f->layer_mask_ptr->cache = new Ptr[2]{NewPtr(16), NewPtr(32)};
  ASSERT_NE(new_user_mask(c, c, TKdStringUTF8("")), nullptr);
  ASSERT_NE(new_user_mask(c, f, TKdStringUTF8("")), nullptr);
  TKdStringUTF8 empty;
  new_mask(c, f, mask_type_layer_mask, empty, nullptr);
  UInt32 selected[5] = {0, 0, 0, 0, 0};
  // The canvas was filled with 0xFF000000. Writing zero words clears the top byte in a block of 4
  // rows by 5 columns, which gives dirty_selection a border to trace into marquee_edges.
  for (SInt16 y = 100; y < 104; ++y) c->image->pb_put(y, 100, 5, selected);
  dirty_selection(nullptr);
  EXPECT_FALSE(emptyqueue(&c->marquee_edges));
  c->crop_info = NewPtr(12);
  c->ghost_info = NewPtr(12);
  c->wand_info = NewPtr(12);
  c->frisket_backup = NewPtr(12);
  c->digital_wet = new DigitalWet();
  dispose_picture(c);
  EXPECT_EQ(canvas::main_buffer, nullptr);
  EXPECT_EQ(main_drawing_buffer, nullptr);
  EXPECT_EQ(main_drawing_picture, nullptr);
  // Leaks would be reported by the address sanitizer.
}

// This canvas never passes through the factory, so is_canvas stays 0 and the destructor runs at
// the end of the scope without dispose_picture. It has to cope with fields that the factory would
// have filled.
TEST_F(Canvas, CanvasBuiltInPlaceCleansUpToo) {
  canvas c;
  c.width = 10;
  c.height = 10;
  EXPECT_EQ(c.is_canvas, 0);
  EXPECT_NE(c.file_type, nullptr);
}

TEST_F(Canvas, ToolBlocksAreFreedOnce) {
  canvas* c = MakeCanvas(10, 10);
  c->crop_info = NewPtr(4);
  c->ghost_info = NewPtr(4);
  // Destroying a block also nulls its field. That makes the second destroy_crop_info and the final
  // dispose_picture harmless, as they find nothing left to free.
  destroy_crop_info(c);
  destroy_ghost_info(c);
  EXPECT_EQ(c->crop_info, nullptr);
  EXPECT_EQ(c->ghost_info, nullptr);
  destroy_crop_info(c);
  destroy_crop_info(nullptr);
  destroy_ghost_info(nullptr);
  dispose_picture(c);
}
