/*
 * Drives the walks that break a dab's work into pieces: a rectangle into picture tiles, a pen into
 * clipped rows, and a position into the copies on a wrapping picture. Each test hands the walk a
 * recording procedure and compares what it noted, in order, with values worked out by hand. The
 * notes go to lists and variables that outlive a test, so the lists are emptied before a new walk
 * is recorded. The walks also read globals such as main_drawing_mask, main_drawing_picture and
 * bdef; where a test points one of them at a local object, it sets it back to null before that
 * object goes away.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "engine/brush/tests/walk_test_support.h"
#include "engine/brush/walk/tile_walk.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/picture/selection/masks.h"

namespace {

using walk_test::TestPen;
using walk_test::WalkTest;

// What a recording tile procedure saw of one tile.
struct Visit {
  int column, row, left, top, width;
  // Sampled while the procedure runs; the tile pointer is kept as well so that a test can read the
  // flags again after the walk.
  bool slot0_locked;
  ITile* tile;
};

std::vector<Visit>& Visits() {
  static std::vector<Visit> v;
  return v;
}

void RecordTile(contextinfo*, tileinfo* t) {
  // Slot 0 can be null in a preloaded walk, so the pointer is tested before its flag is read.
  Visits().push_back(Visit{t->tile_column, t->tile_row, t->tile_left, t->tile_top, t->tile_width,
                           t->walk_tiles[0] != nullptr && t->walk_tiles[0]->GetFlag(kTileLocked), t->walk_tiles[0]});
}

class TileWalkTest : public WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    Visits().clear();
  }
  // Returns the (column, row) cells in the order they were visited. The context points at this
  // function's own copy of the rectangle, so it is good only for the duration of the call.
  std::vector<std::pair<int, int>> Walk(picture* p, SInt16 selector, Rect r) {
    Visits().clear();
    contextinfo c;
    c.target = p;
    c.selector = selector;
    c.rect = &r;
    c.state = &state;
    for_all_tiles_touching_rect(&c, RecordTile);
    std::vector<std::pair<int, int>> cells;
    for (const Visit& v : Visits()) cells.emplace_back(v.column, v.row);
    return cells;
  }
};

TEST_F(TileWalkTest, ARectangleAcrossFourTilesWalksThemRowByRowEachLockedWhileItsProcedureRuns) {
  canvas* c = Canvas(480, 480);
  // Rect is top, left, bottom, right, with the last two exclusive: 230 / 240 = 0 and (250 - 1) /
  // 240 = 1, so the 20 pixel square touches rows and columns 0 and 1.
  const auto cells = Walk(c, 0, Rect{230, 230, 250, 250});
  const std::vector<std::pair<int, int>> expected{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  EXPECT_EQ(cells, expected);
  for (const Visit& v : Visits()) {
    EXPECT_EQ(v.left, v.column * 240);
    EXPECT_EQ(v.top, v.row * 240);
    EXPECT_EQ(v.width, 240);
    EXPECT_TRUE(v.slot0_locked);
    ASSERT_NE(v.tile, nullptr);
    EXPECT_FALSE(v.tile->GetFlag(kTileLocked)) << "the walk gave its lock back";
    EXPECT_FALSE(v.tile->GetFlag(kTileDirty)) << "a walk alone dirties nothing";
  }
  EXPECT_EQ(state.mask_step, 4);
  EXPECT_EQ(state.mask_byte_index, 0);
  // Nothing was written to the tiles, so each cell must still hold one uniform value after being
  // visited.
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column) EXPECT_TRUE(Cell(c->image, column, row)->IsConstant());
}

TEST_F(TileWalkTest, ALockTakenBeforeTheWalkIsStillHeldAfterIt) {
  canvas* c = Canvas(480, 480);
  ITile* held = c->image->load_tile(0, 0, false, false);
  ASSERT_NE(held, nullptr);
  held->Lock();
  Walk(c, 0, Rect{10, 10, 20, 20});
  // The walk may give back only locks it took itself; unlocking each tile it visited would drop
  // the caller's lock here.
  EXPECT_TRUE(held->GetFlag(kTileLocked));
  held->Unlock();
  // One Unlock is enough to clear the flag, which shows that the walk left no extra lock behind.
  EXPECT_FALSE(held->GetFlag(kTileLocked));
}

TEST_F(TileWalkTest, TheMaskSelectorWalksThe960ByteTilesOfAPaintedMask) {
  canvas* c = Canvas(480, 480);
  user_mask m;
  // 480 mask bytes a row: 120 words, one tile column of 960 bytes.
  ASSERT_TRUE(picture_database::new_database(m.plane, nullptr, 120, 480, 0xFFFFFFFF, tile_data_pixels, false, 0, 0));
  mask_entry e;
  e.type = 2;
  e.mask = &m;
  main_drawing_mask = &e;
  const auto cells = Walk(c, 2, Rect{230, 230, 250, 250});
  // Columns 230 to 249 are mask bytes here and all lie in the first 960 byte tile, so only the row
  // boundary at 240 splits the rectangle.
  const std::vector<std::pair<int, int>> expected{{0, 0}, {0, 1}};
  EXPECT_EQ(cells, expected);
  EXPECT_EQ(Visits()[0].width, 960);
  // In the mask's own raster neighbouring pixels are one byte apart, against four in the image's
  // pixel words.
  EXPECT_EQ(state.mask_step, 1);
  EXPECT_EQ(state.mask_byte_index, 0);
  // Kind 1: painting goes to the drawing picture's image, whose pixel words carry the mask in byte 3.
  e.type = 1;
  EXPECT_EQ(Walk(c, 2, Rect{230, 230, 250, 250}).size(), 4u);
  EXPECT_EQ(state.mask_step, 4);
  EXPECT_EQ(state.mask_byte_index, 3);
  // The entry and its mask are locals, so the global must let go of them before they are
  // destroyed.
  main_drawing_mask = nullptr;
  m.plane.dispose();
}

TEST_F(TileWalkTest, SelectorsRefuseMasksMissingRastersAndRectanglesOutsideTheGrid) {
  canvas* c = Canvas(480, 480);
  user_mask m;
  ASSERT_TRUE(picture_database::new_database(m.plane, nullptr, 120, 480, 0xFFFFFFFF, tile_data_pixels, false, 0, 0));
  mask_entry e;
  e.type = 1;
  e.mask = &m;
  struct Case {
    const char* what;
    SInt16 selector;
    bool masked;
    bool digital_wet_brush;
    Rect rect;
    // Number of tiles visited; 0 means the walk refused the selector or found no cell in the grid.
    size_t tiles;
  };
  // The canvas has rows and columns 0 and 1. "below the picture" starts at row 480 / 240 = 2,
  // which does not exist; "across the right edge" spans columns 470 / 240 = 1 to 499 / 240 = 2, of
  // which only column 1 does.
  const Case cases[] = {
      {"pen store without a mask", 0, false, false, {0, 0, 10, 10}, 1},
      {"pen store under an active mask", 0, true, false, {0, 0, 10, 10}, 0},
      {"digital-wet store under an active mask", 0, true, true, {0, 0, 10, 10}, 1},
      {"wet store under an active mask", 1, true, false, {0, 0, 10, 10}, 0},
      {"wet store on a picture without wet rasters", 1, false, false, {0, 0, 10, 10}, 0},
      {"depth store on a picture without depth", 4, false, false, {0, 0, 10, 10}, 0},
      {"eraser with only the image raster", 6, true, false, {0, 0, 10, 10}, 1},
      {"a selector outside the table", 7, false, false, {0, 0, 10, 10}, 0},
      // (right - 1) / 240 truncates toward zero: -238 .. 0 still name column 0, -239 names -1.
      {"right edge -239", 0, false, false, {0, -300, 10, -239}, 0},
      {"right edge -238", 0, false, false, {0, -300, 10, -238}, 1},
      {"right edge 0", 0, false, false, {0, -300, 10, 0}, 1},
      {"below the picture", 0, false, false, {480, 0, 490, 10}, 0},
      {"across the right edge", 0, false, false, {0, 470, 10, 500}, 1},
  };
  for (const Case& k : cases) {
    // Mask and pen type are both set on each pass, so no case inherits them from the one before.
    // The pen type matters to selector 0 under a mask: only the digital-wet brush gets its tile.
    main_drawing_mask = k.masked ? &e : nullptr;
    bdef.pen_type = k.digital_wet_brush ? kPenDigitalWetRemoveDensity : kPenOpacity;
    EXPECT_EQ(Walk(c, k.selector, k.rect).size(), k.tiles) << k.what;
  }
  main_drawing_mask = nullptr;
  m.plane.dispose();
}

TEST_F(TileWalkTest, PreloadedWalkLoadsNothingAndTheUnlockWalkGivesBackTheCallersLocks) {
  canvas* c = Canvas(480, 480);
  ITile* present = c->image->load_tile(1, 0, false, false);
  ASSERT_NE(present, nullptr);
  // The preloaded walk takes no part in loading or locking, so the caller does both beforehand,
  // here for column 1 only.
  present->Lock();
  // Ten rows high and 250 columns wide: row 0, columns 0 and 1.
  Rect r{0, 0, 10, 250};
  contextinfo ctx;
  ctx.target = c;
  ctx.selector = 0;
  ctx.rect = &r;
  ctx.state = &state;
  std::vector<bool> had_tile;
  for_all_preloaded_tiles_touching_rect(&ctx, RecordTile);
  // A cell without a tile is still visited, so a procedure used with this walk has to cope with a
  // null tile.
  ASSERT_EQ(Visits().size(), 2u);
  EXPECT_FALSE(Visits()[0].slot0_locked) << "column 0 was never loaded: its tile is null";
  EXPECT_TRUE(Visits()[1].slot0_locked);
  EXPECT_EQ(Cell(c->image, 0, 0)->GetTile(), nullptr);
  // Uses the same context, and so the same rectangle, as the walk before it; it also has to pass
  // over column 0, which has no tile.
  unlock_tiles_touching_rect(&ctx);
  EXPECT_FALSE(present->GetFlag(kTileLocked));
}

// --- Pen spans ---

struct SpanCall {
  int row, count, first_column;
};
std::vector<SpanCall> span_calls;
void RecordPenSpan(UInt8*, SInt16 count, SInt16 column, SInt16 row, void*) {
  // The procedure receives count, column, row, but the record keeps row first. All three are
  // integers, so a swapped pair would still compile.
  span_calls.push_back(SpanCall{row, count, column});
}

TEST(PenSpans, AFiveByFivePenVisitsItsRowsInsideTheClip) {
  TestPen pen(5, 5, 2, 2, [](int, int) { return 1; });
  struct Case {
    Rect clip;
    // Rows and columns count from the pen's own corner, not the picture's; a first_row of -1 means
    // that no span is expected.
    int first_row, last_row, count, first_column;
  };
  // Placed at (10, 10) with origin (2, 2) the pen covers picture rows and columns 8 to 12.
  const Case cases[] = {
      {{0, 0, 240, 240}, 0, 4, 5, 0},    // rows 8..12, whole spans
      {{9, 0, 240, 240}, 1, 4, 5, 0},    // row 8 clipped away
      {{0, 11, 240, 240}, 0, 4, 2, 3},   // columns 11 and 12 only
      {{0, 0, 240, 8}, -1, -1, 0, 0},    // nothing left of column 8
  };
  for (const Case& k : cases) {
    span_calls.clear();
    // The result is 0 even when the clip leaves nothing to visit, so it cannot be used to tell the
    // two apart.
    EXPECT_EQ(for_all_pen_spans(pen.get(), Point{10, 10}, k.clip, nullptr, nullptr, nullptr, RecordPenSpan, nullptr), 0);
    if (k.first_row < 0) {
      EXPECT_TRUE(span_calls.empty());
      continue;
    }
    // One call per surviving row: clipping row 8 away leaves pen rows 1 to 4, which is 4 calls.
    ASSERT_EQ(span_calls.size(), static_cast<size_t>(k.last_row - k.first_row + 1));
    for (size_t i = 0; i < span_calls.size(); ++i) {
      EXPECT_EQ(span_calls[i].row, k.first_row + static_cast<int>(i));
      EXPECT_EQ(span_calls[i].count, k.count);
      EXPECT_EQ(span_calls[i].first_column, k.first_column);
    }
  }
}

TEST(PenSpans, SetupGetsTheClippedRectangleAndTheContextProcedureSuppliesTheContext) {
  TestPen pen(5, 5, 2, 2, [](int, int) { return 1; });
  // Static because the setup lambda has no capture and must still reach them.
  static Rect clipped, pen_rect;
  static Point placement;
  static void* seen;
  int data = 0, context = 0;
  auto setup = [](Rect* c, Rect* p, Point at, SInt16, SInt16, void* ctx) {
    clipped = *c;
    pen_rect = *p;
    placement = at;
    seen = ctx;
  };
  static int* context_ptr;
  context_ptr = &context;
  auto get = [](void*) -> void* { return context_ptr; };
  for_all_pen_spans(pen.get(), Point{10, 10}, Rect{9, 0, 240, 11}, &data, setup, nullptr, nullptr, get);
  // The pen covers 8 up to, not including, 13 both ways. Cut with the clip, that leaves rows 9 to
  // 12 and columns 8 to 10.
  EXPECT_EQ(clipped.top, 9);
  EXPECT_EQ(clipped.left, 8);
  EXPECT_EQ(clipped.bottom, 13);
  EXPECT_EQ(clipped.right, 11);
  // The same rectangle in pen coordinates, with the corner at 8 subtracted: 9 - 8 = 1 and 11 - 8 =
  // 3.
  EXPECT_EQ(pen_rect.top, 1);
  EXPECT_EQ(pen_rect.right, 3);
  // The placement is the pen's corner, the point less the origin: 10 - 2 = 8.
  EXPECT_EQ(placement.v, 8);
  EXPECT_EQ(placement.h, 8);
  // Setup must see what the context procedure returned, not the data pointer passed to the walk.
  EXPECT_EQ(seen, &context);
}

// --- Wrap-around aliases ---

struct Stored {
  int h, v;
  SInt32 x, y;
};
std::vector<Stored> stored;
void RecordStore(picture*, Point p, SInt32* position, void*) { stored.push_back(Stored{p.h, p.v, position[0], position[1]}); }

TEST(WrapAround, AWrappingPictureGetsTheDabAtEachOfItsNineCopies) {
  picture p;
  p.width = 100;
  p.height = 80;
  p.wraps = 1;
  p.wrap_offset = 30;
  struct Case {
    SInt16 type;
    std::vector<std::pair<int, int>> positions;
  };
  // From (5, 5), W = 100, H = 80, S = 30, the offsets of each type in order.
  const Case cases[] = {
      {1, {{5, 5}, {105, 5}, {105, 85}, {5, 85}, {-95, 85}, {-95, 5}, {-95, -75}, {5, -75}, {105, -75}}},
      {2, {{5, 5}, {105, 5}, {135, 85}, {35, 85}, {-65, 85}, {-95, 5}, {-125, -75}, {-25, -75}, {75, -75}}},
      {3, {{5, 5}, {5, 85}, {105, 115}, {105, 35}, {105, -45}, {5, -75}, {-95, -105}, {-95, -25}, {-95, 55}}},
  };
  for (const Case& k : cases) {
    p.wrap_type = k.type;
    stored.clear();
    // The half pixel in x shows whether the fraction survives: offsets are whole pixels, so each
    // copy keeps it, and the one at -95 is stored as -94.5.
    SInt32 position[2] = {5 << 16 | 0x8000, 5 << 16};
    enumerate_pattern_symmetries(&p, Point{5, 5}, position, nullptr, RecordStore);
    ASSERT_EQ(stored.size(), 9u) << "type " << k.type;
    for (size_t i = 0; i < 9; ++i) {
      EXPECT_EQ(stored[i].h, k.positions[i].first) << "type " << k.type << " copy " << i;
      EXPECT_EQ(stored[i].v, k.positions[i].second) << "type " << k.type << " copy " << i;
      EXPECT_EQ(stored[i].x, k.positions[i].first * 65536 + 0x8000);
      EXPECT_EQ(stored[i].y, k.positions[i].second * 65536);
    }
  }
}

TEST(WrapAround, APictureThatDoesNotWrapGetsOneCall) {
  picture p;
  p.width = 100;
  p.height = 80;
  // Three ways not to wrap: the flag is off, the type is 0, or the type lies beyond the last known
  // one, 3.
  for (auto [wraps, type] : {std::pair<int, int>{0, 1}, {1, 0}, {1, 4}}) {
    p.wraps = static_cast<UInt8>(wraps);
    p.wrap_type = static_cast<SInt16>(type);
    stored.clear();
    SInt32 position[2] = {0, 0};
    enumerate_pattern_symmetries(&p, Point{5, 5}, position, nullptr, RecordStore);
    EXPECT_EQ(stored.size(), 1u) << "wraps " << wraps << " type " << type;
    SInt16 counter = 0;
    // Asked directly, the iterator has no alias to offer, so the single call above was the dab
    // itself.
    EXPECT_FALSE(next_wrap_around_alias_2(&counter, position, &p));
  }
}

TEST(WrapAround, ALayerBeingPaintedTakesItsCanvasGeometry) {
  canvas c;
  c.width = 100;
  c.height = 80;
  c.wraps = 1;
  c.wrap_type = 1;
  picture layer;  // does not wrap itself
  // The layer's own fields describe no wrapping; the canvas is reached through these two globals,
  // so both have to be set before the call.
  main_drawing_buffer = &c;
  main_drawing_picture = &layer;
  stored.clear();
  SInt32 position[2] = {0, 0};
  // This variant passes on only the 16.16 position, so the pixel fields are filled with zeros.
  enumerate_pattern_symmetries_fixed(&layer, position, nullptr,
                                     [](picture*, SInt32* p, void*) { stored.push_back(Stored{0, 0, p[0], p[1]}); });
  EXPECT_EQ(stored.size(), 9u);
  EXPECT_EQ(stored[1].x, 100 << 16);
  main_drawing_buffer = nullptr;
  main_drawing_picture = nullptr;
}

}  // namespace

namespace {

TEST_F(TileWalkTest, ADigitalWetWalkTellsTheWetRecordWhichRasterItPaints) {
  canvas* c = Canvas(240, 240);
  // Both rasters exist, so picking the wrong one shows up as a different pointer and not as a
  // null.
  ASSERT_TRUE(picture_database::new_database(c->wet_db, c, 240, 240, 0, tile_data_pixels, true, 0, 0));
  ASSERT_TRUE(picture_database::new_database(c->marker_db, c, 240, 240, 0, tile_data_pixels, true, 0, 0));
  DigitalWet wet;
  c->digital_wet = &wet;
  static IPictureDatabase* slot3;
  const auto record = [](contextinfo*, tileinfo* t) { slot3 = t->walk_databases[3]; };
  Rect r{0, 0, 10, 10};
  contextinfo ctx;
  ctx.target = c;
  ctx.selector = 0;
  ctx.rect = &r;
  struct Case {
    SInt16 pen_type;
    UInt8 flag;
    IPictureDatabase* raster;
  };
  const Case cases[] = {{kPenDigitalWetRemoveDensity, 1, c->wet_db}, {kPenGrainMarkerOpacity, 0, c->marker_db}};
  for (const Case& k : cases) {
    bdef.pen_type = k.pen_type;
    // Neither case expects 7, so a match proves that the walk wrote the field.
    wet.effects_pending = 7;
    for_all_tiles_touching_rect(&ctx, record);
    EXPECT_EQ(wet.effects_pending, k.flag);
    EXPECT_EQ(slot3, k.raster);
  }
  // The record is a local, and the canvas must not keep a pointer to it.
  c->digital_wet = nullptr;
}

}  // namespace
