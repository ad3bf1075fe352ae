#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/picture/tests/tile_pool_fixture.h"


namespace {

// Records the stop alerts raised while it lives.
class StopAlertRecorder {
 public:
  StopAlertRecorder() {
    alerts().clear();
    set_diagnostic_sink([](char const*) {});
    set_stop_alert_hook([](SInt16 list, SInt16 index) { alerts().push_back(list * 1000 + index); });
  }
  ~StopAlertRecorder() {
    set_stop_alert_hook(nullptr);
    set_diagnostic_sink(nullptr);
  }
  bool Saw(SInt16 list, SInt16 index) const {
    return std::count(alerts().begin(), alerts().end(), list * 1000 + index) > 0;
  }
  static std::vector<int>& alerts() {
    static std::vector<int> seen;
    return seen;
  }
};

}  // namespace

TEST_F(TilePoolTest, NewDatabaseIsAGridOfConstantCells) {
  Database db = MakeDatabase(1000, 500, 0x00FFFFFF);
  EXPECT_TRUE(db->IsValid());
  EXPECT_EQ(db->GetXTiles(), 5);
  EXPECT_EQ(db->GetYTiles(), 3);
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(db->GetTileControl(i)->IsConstant());
    EXPECT_EQ(db->GetTileControl(i)->GetConstValue(), 0x00FFFFFFu);
    EXPECT_EQ(db->GetTileControl(i)->GetTile(), nullptr);
  }
  // Every read form answers constant cells from their constant, without taking a tile.
  std::vector<UInt32> row(1200, 0);
  EXPECT_TRUE(db->pb_get(719, 0, 1200, row.data()));
  for (UInt32 v : row) ASSERT_EQ(v, 0x00FFFFFFu);
  EXPECT_TRUE(db->pb_get_extended(100, -20, 1200, row.data()));
  EXPECT_TRUE(db->pb_get_column(0, 1199, 720, row.data()));
  for (int i = 0; i < 720; ++i) ASSERT_EQ(row[i], 0x00FFFFFFu);
  EXPECT_EQ(db->GetPixel(719, 1199), 0x00FFFFFFu);
  EXPECT_EQ(db->GetMaskPixel(3, 1000), 0xFF000000u);
  std::vector<UInt8> bytes(4800);
  EXPECT_TRUE(db->pb_get_mask_packed(5, 0, 4800, bytes.data(), false));
  EXPECT_TRUE(db->pb_get_mask(5, 0, 1200, row.data(), 0, false));
  EXPECT_EQ(pool->used_tiles, 0);
  EXPECT_EQ(blocks.size(), 0u);
  SInt32 top = -1, left = -1, bottom = -1, right = -1;
  EXPECT_FALSE(db->FindDatabaseTileBounds(top, left, bottom, right, -1));
  EXPECT_EQ(top, 3);
}

TEST_F(TilePoolTest, DefaultValueRangesByKind) {
  struct Case {
    tile_data_type kind;
    double min, max, want_min, want_max;
  };
  const Case cases[] = {
      {tile_data_pixels, 0, 0, 0, 0},
      {tile_data_depth, 0, 0, -2147483647.0, 2147483647.0},
      {tile_data_depth, 0, 65535, 0, 65535},
      {tile_data_ink, 1e-40, 0, -3.4028234663852886e38, 3.4028234663852886e38},
      {tile_data_water, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    IPictureDatabase db;
    ASSERT_TRUE(db.new_database(10, 10, 7, c.kind, c.min, c.max));
    EXPECT_EQ(db.GetValueMin(), c.want_min);
    EXPECT_EQ(db.GetValueMax(), c.want_max);
    IPictureDatabase copy;
    ASSERT_TRUE(copy.new_database(500, 10, db));
    EXPECT_EQ(copy.GetXTiles(), 3);
    EXPECT_EQ(copy.GetConstValue(), 7u);
    EXPECT_EQ(copy.GetDataKind(), c.kind);
    EXPECT_EQ(copy.GetValueMax(), c.want_max);
  }
  // A database without area has no cells; nothing can be read from or written to it.
  IPictureDatabase empty;
  ASSERT_TRUE(empty.new_database(-50, 0, 9, tile_data_pixels, 0, 0));
  EXPECT_EQ(empty.GetXTiles(), 0);
  UInt32 word = 1;
  EXPECT_FALSE(empty.pb_put(0, 0, 1, &word));
  EXPECT_EQ(empty.GetPixel(0, 0), 9u);
  EXPECT_EQ(empty.load_tile(0, 0, true, false), nullptr);
}

TEST_F(TilePoolTest, WritingIntoAConstantCellMakesItReal) {
  Database db = MakeDatabase(1000, 500, 0xFF000000);
  const UInt32 pixel = 0x00123456;
  ASSERT_TRUE(db->pb_put(250, 300, 1, &pixel));
  ITileControl* cell = db->GetTileControl(1 * 5 + 1);
  EXPECT_FALSE(cell->IsConstant());
  ITile* tile = cell->GetTile();
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->GetFlag(kTileDirty));
  EXPECT_FALSE(tile->GetFlag(kTileConstantContent));
  EXPECT_EQ(tile->tile_rect.top, 240);
  EXPECT_EQ(tile->tile_rect.left, 240);
  EXPECT_EQ(tile->owner_database, db.get());
  for (int i = 0; i < kTileWords; ++i)
    ASSERT_EQ(tile->GetData()[i], i == 10 * 240 + 60 ? pixel : 0xFF000000u) << i;
  EXPECT_EQ(db->GetPixel(250, 300), pixel);
  EXPECT_EQ(pool->used_tiles, 1);
  SInt32 top = 0, left = 0, bottom = 0, right = 0;
  ASSERT_TRUE(db->FindDatabaseTileBounds(top, left, bottom, right, -1));
  EXPECT_EQ(top, 1);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(bottom, 1);
  EXPECT_EQ(right, 1);
}

TEST_F(TilePoolTest, RowWritesAcrossSeams) {
  Database db = MakeDatabase(1000, 500, 0x11000000);
  std::vector<UInt32> in(700), out(700);
  for (int i = 0; i < 700; ++i) in[i] = 0xAB000000u | static_cast<UInt32>(i);
  ASSERT_TRUE(db->pb_put(300, 230, 700, in.data()));  // columns 0 to 3 of tile row 1
  ASSERT_TRUE(db->pb_get(300, 230, 700, out.data()));
  EXPECT_EQ(in, out);

  // Without the mask, the stored mask bytes stay.
  std::vector<UInt32> colours(700, 0xFF00FF00u);
  ASSERT_TRUE(db->pb_put_nomask(300, 230, 700, colours.data()));
  ASSERT_TRUE(db->pb_get(300, 230, 700, out.data()));
  for (UInt32 v : out) ASSERT_EQ(v, 0xAB00FF00u);
  ASSERT_TRUE(db->pb_put(300, 230, 700, colours.data()));
  EXPECT_EQ(db->GetPixel(300, 500), 0xFF00FF00u);

  // One word past the grid refuses the whole row.
  std::vector<UInt32> wide(1200, 0x00000001);
  EXPECT_FALSE(db->pb_put(10, 1, 1200, wide.data()));
  EXPECT_FALSE(db->pb_put(-1, 0, 10, wide.data()));
  EXPECT_FALSE(db->pb_put(10, -1, 10, wide.data()));
  EXPECT_FALSE(db->pb_put(720, 0, 10, wide.data()));
  EXPECT_TRUE(db->pb_put(10, 0, 1200, wide.data()));  // exactly to the end of the grid
  EXPECT_EQ(db->GetPixel(10, 1199), 1u);
  EXPECT_EQ(db->GetPixel(11, 1199), 0x11000000u);
}

// A row whose tiles cannot be had (no block for a new tile) fails at its first tile: one alert, not one
// for each of the ten tiles the row crosses.
TEST_F(TilePoolTest, ARowWriteGivesUpAtTheFirstTileThatCannotBeHad) {
  static int alerts = 0;
  alerts = 0;
  set_diagnostic_sink([](const char*) { ++alerts; });
  allocation_limit = 0;
  Database db = MakeDatabase(kTileSize * 10, 1, 0x7);
  std::vector<UInt32> row(static_cast<size_t>(kTileSize) * 10, 0x123456);
  EXPECT_FALSE(db->pb_put(0, 0, static_cast<SInt16>(row.size()), row.data()));
  EXPECT_EQ(alerts, 1);
  set_diagnostic_sink(nullptr);
}

TEST_F(TilePoolTest, ExtendedReadsFillOutsideTheDatabase) {
  Database db = MakeDatabase(480, 480, 0xFF000000);
  std::vector<UInt32> row(480);
  for (int i = 0; i < 480; ++i) row[i] = static_cast<UInt32>(i);
  ASSERT_TRUE(db->pb_put(0, 0, 480, row.data()));
  struct Case {
    SInt16 y, x, count;
    std::vector<UInt32> want;
  };
  const UInt32 F = 0xFF000000;
  const Case cases[] = {
      {-1, 0, 4, {F, F, F, F}},
      {0, -5, 10, {F, F, F, F, F, 0, 1, 2, 3, 4}},
      {0, -5, 3, {F, F, F}},
      {0, 477, 5, {477, 478, 479, F, F}},
      {480, 0, 2, {F, F}},
      {0, 960, 2, {F, F}},
  };
  for (const Case& c : cases) {
    std::vector<UInt32> out(c.want.size(), 0xDEAD);
    EXPECT_TRUE(db->pb_get_extended(c.y, c.x, c.count, out.data()));
    EXPECT_EQ(out, c.want) << c.y << "," << c.x;
  }
  // The in-range form reports a span that leaves the grid, fills the outside and reads the rest.
  std::vector<UInt32> out(5);
  EXPECT_FALSE(db->pb_get(0, 477, 5, out.data()));
  EXPECT_EQ(out, (std::vector<UInt32>{477, 478, 479, F, F}));
  EXPECT_FALSE(db->pb_get(0, -2, 3, out.data()));
  EXPECT_EQ(out[2], 0u);
}

TEST_F(TilePoolTest, ColumnsAcrossSeams) {
  Database db = MakeDatabase(500, 1000, 0);
  std::vector<UInt32> in(800), out(800);
  for (int i = 0; i < 800; ++i) in[i] = Pattern(i, 7);
  ASSERT_TRUE(db->pb_put_column(100, 245, 800, in.data()));
  ASSERT_TRUE(db->pb_get_column(100, 245, 800, out.data()));
  EXPECT_EQ(in, out);
  for (int i = 0; i < 800; i += 97) EXPECT_EQ(db->GetPixel(static_cast<SInt16>(100 + i), 245), in[i]);
  EXPECT_EQ(db->GetPixel(99, 245), 0u);
  EXPECT_EQ(db->GetPixel(100, 244), 0u);
  // Beyond the last row (1,200) the column is cut: nothing is written there, reads give the fill value.
  std::vector<UInt32> ones(100, 1);
  EXPECT_FALSE(db->pb_put_column(1150, 3, 100, ones.data()));
  EXPECT_EQ(db->GetPixel(1199, 3), 1u);
  std::vector<UInt32> got(100, 9);
  EXPECT_FALSE(db->pb_get_column(1150, 3, 100, got.data()));
  EXPECT_EQ(got[49], 1u);
  EXPECT_EQ(got[50], 0u);
  RIP_pb_put_column(db.get(), 0, 0, 1, ones.data());
  EXPECT_EQ(db->GetPixel(0, 0), 1u);
}

TEST_F(TilePoolTest, MaskBytes) {
  // An 8-bit raster 2000 bytes wide is made 500 words wide: three tile columns of 960 bytes.
  Database db = MakeDatabase(500, 240, 0x11223344);
  EXPECT_EQ(db->GetMaskPixel(0, 2), 0x22000000u);
  EXPECT_EQ(db->GetMaskPixel(0, 4), 0x44000000u);
  EXPECT_EQ(db->GetMaskPixel(0, 963), 0x11000000u);

  std::vector<UInt32> in(1000), out(1000, 0xA1A2A3A4u);
  for (int i = 0; i < 1000; ++i) in[i] = static_cast<UInt32>(i & 0xFF) << 8;  // byte 1 carries the value
  ASSERT_TRUE(db->pb_put_mask(7, 900, 1000, in.data(), 1, true));
  for (int i = 0; i < 1000; i += 37)
    ASSERT_EQ(db->GetMaskPixel(7, static_cast<SInt16>(900 + i)), UInt32{static_cast<UInt8>(~i)} << 24);
  ASSERT_TRUE(db->pb_get_mask(7, 900, 1000, out.data(), 1, true));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(out[i], 0xA1A200A4u | in[i]) << i;  // other bytes kept
  std::vector<UInt8> packed(1000);
  ASSERT_TRUE(db->pb_get_mask_packed(7, 900, 1000, packed.data(), false));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(packed[i], static_cast<UInt8>(~i));
  // Constant cells read as the bytes a filled tile holds, the same through every form.
  ASSERT_TRUE(db->pb_get_mask_packed(8, 0, 8, packed.data(), false));
  EXPECT_EQ(std::vector<UInt8>(packed.begin(), packed.begin() + 8),
            (std::vector<UInt8>{0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11}));
  ASSERT_TRUE(db->pb_get_mask_packed(7, 0, 8, packed.data(), true));  // made real by the write
  EXPECT_EQ(packed[1], static_cast<UInt8>(~0x33));
  // Past the grid (3 x 960 = 2,880 bytes) nothing is written.
  EXPECT_FALSE(db->pb_put_mask(7, 2870, 20, in.data(), 1, false));
  EXPECT_EQ(db->GetMaskPixel(7, 2879), 9u << 24);
  // One tile row: row 239 is the grid's last, row 240 (its height) lies outside and reads as the fill's
  // byte for the column, like row -1.
  ASSERT_TRUE(db->pb_put_mask(239, 0, 8, in.data(), 1, true));
  EXPECT_EQ(db->GetMaskPixel(239, 2), UInt32{static_cast<UInt8>(~2)} << 24);
  EXPECT_EQ(db->GetMaskPixel(240, 2), 0x22000000u);
  EXPECT_EQ(db->GetMaskPixel(-1, 2), 0x22000000u);
}

TEST_F(TilePoolTest, RectanglesClipToTheGrid) {
  Database db = MakeDatabase(600, 600, 0x00FFFFFF);  // 3 x 3 tiles, 720 x 720 pixels
  // Round trip across four tiles.
  Rect r{200, 220, 300, 260};
  std::vector<UInt32> in(100 * 40), out(100 * 40);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 40; ++x) in[y * 40 + x] = Pattern(200 + y, 220 + x);
  ASSERT_TRUE(db->pb_put_rect(&r, in.data()));
  ASSERT_TRUE(db->pb_get_rect(&r, out.data()));
  EXPECT_EQ(in, out);
  EXPECT_EQ(db->GetPixel(299, 259), Pattern(299, 259));
  EXPECT_EQ(db->GetPixel(300, 259), 0x00FFFFFFu);

  // Half outside: the outside part of the buffer stays untouched.
  Rect half{-10, 700, 10, 740};
  std::vector<UInt32> buf(20 * 40, 0xCAFEu);
  ASSERT_TRUE(db->pb_get_rect(&half, buf.data()));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(buf[y * 40 + x], (y >= 10 && x < 20) ? 0x00FFFFFFu : 0xCAFEu) << y << "," << x;
  Rect beyond{800, 800, 900, 900};
  EXPECT_TRUE(db->pb_get_rect(&beyond, buf.data()));
  Rect empty{10, 10, 10, 20};
  EXPECT_TRUE(db->pb_put_rect(&empty, in.data()));
  EXPECT_FALSE(db->pb_get_rect(nullptr, buf.data()));
}

TEST_F(TilePoolTest, TileBoundsFollowTheMask) {
  Database db = MakeDatabase(1200, 1200, 0xFF000000);
  SInt32 top = 0, left = 0, bottom = 0, right = 0;
  EXPECT_FALSE(db->FindDatabaseTileBounds(top, left, bottom, right, -1));
  EXPECT_EQ(top, 5);
  const UInt32 px = 0x00000001;
  ASSERT_TRUE(db->pb_put(3 * 240 + 5, 2 * 240 + 9, 1, &px));  // tile column 2, row 3
  ASSERT_TRUE(db->FindDatabaseTileBounds(top, left, bottom, right, -1));
  EXPECT_EQ(std::vector<SInt32>({top, left, bottom, right}), std::vector<SInt32>({3, 2, 3, 2}));
  // A constant cell counts when its constant differs from the fill under the mask.
  db->GetTileControl(0 * 5 + 4)->SetConstantValue(0xFF000010);
  ASSERT_TRUE(db->FindDatabaseTileBounds(top, left, bottom, right, -1));
  EXPECT_EQ(std::vector<SInt32>({top, left, bottom, right}), std::vector<SInt32>({0, 2, 3, 4}));
  ASSERT_TRUE(db->FindDatabaseTileBounds(top, left, bottom, right, static_cast<SInt32>(0xFF000000)));
  EXPECT_EQ(std::vector<SInt32>({top, left, bottom, right}), std::vector<SInt32>({3, 2, 3, 2}));
}

TEST_F(TilePoolTest, ConstantTilesMoveBetweenCellsWithoutRefilling) {
  Database a = MakeDatabase(480, 240, 0x00FFFFFF);
  ITile* t = a->load_tile(0, 0, false, false);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->GetFlag(kTileConstantContent));
  EXPECT_TRUE(a->GetTileControl(0)->IsConstant());
  // Another cell with the same constant, in another database, borrows it.
  Database b = MakeDatabase(240, 240, 0x00FFFFFF);
  EXPECT_EQ(b->load_tile(0, 0, false, false), t);
  EXPECT_EQ(a->GetTileControl(0)->GetTile(), nullptr);
  EXPECT_EQ(t->owner_database, b.get());
  // Loading for writing makes the cell real; its tile is no longer offered as a constant.
  ITile* w = a->load_tile(1, 0, true, false);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(a->GetTileControl(1)->IsConstant());
  EXPECT_TRUE(w->GetFlag(kTileDirty));
  w->GetData()[0] = 5;
  ITile* c = a->load_tile(0, 0, false, false);
  EXPECT_NE(c, w);
  EXPECT_EQ(c, t);
  EXPECT_EQ(a->GetPixel(0, 240), 5u);
  // Out of the grid, or with a negative index, there is no tile.
  EXPECT_EQ(a->load_tile(2, 0, false, false), nullptr);
  EXPECT_EQ(a->load_tile(-1, 0, false, false), nullptr);
  EXPECT_EQ(a->load_tile(0, 1, false, false), nullptr);
  EXPECT_EQ(RIP_load_tile(nullptr, 0, 0, false, false), nullptr);
}

TEST_F(TilePoolTest, GetLoadTileGivesBackOnlyItsOwnLock) {
  Database db = MakeDatabase(960, 240, 0);
  ITile* keep = db->load_tile(0, 0, true, false);
  ASSERT_NE(keep, nullptr);
  keep->Lock();  // held by someone else, e.g. an iterator
  ITile* t = db->GetLoadTile(0, 1, true, keep);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t, keep);
  EXPECT_TRUE(keep->GetFlag(kTileLocked));
  keep->Unlock();
  EXPECT_FALSE(keep->GetFlag(kTileLocked));
  // A resident tile is touched and, for writing, dirtied.
  t->ClearFlag(kTileDirty);
  const UInt64 before = t->GetLRU();
  EXPECT_EQ(db->GetLoadTile(0, 1, true, nullptr), t);
  EXPECT_GT(t->GetLRU(), before);
  EXPECT_TRUE(t->GetFlag(kTileDirty));
  EXPECT_EQ(db->GetLoadTile(1, 0, false, nullptr), nullptr);
}

TEST_F(TilePoolTest, FreeAndDisposeGiveEverythingBack) {
  IPictureDatabase* db = new IPictureDatabase();
  ASSERT_TRUE(db->new_database(480, 480, 0x7, tile_data_pixels, 0, 0));
  std::vector<UInt32> row(480, 0x42);
  for (SInt16 y = 0; y < 480; y += 60) ASSERT_TRUE(db->pb_put(y, 0, 480, row.data()));
  ITile* held = db->GetTileControl(3)->GetTile();
  ASSERT_NE(held, nullptr);
  // Push one tile into the swap store.
  ASSERT_TRUE(pool->flush_tile(db->GetTileControl(0)->GetTile(), true));
  ITileControl* swapped = db->GetTileControl(0);
  const SInt64 slot = swapped->GetDiskAddr() / 230400;
  ASSERT_GT(slot, 0);
  db->free_database();
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(db->GetTileControl(i)->IsConstant());
    EXPECT_EQ(db->GetTileControl(i)->GetTile(), nullptr);
  }
  EXPECT_EQ(swapped->GetDiskAddr(), 0);
  EXPECT_EQ(pool->swap_slot_table[slot], nullptr);
  EXPECT_EQ(pool->first_tile()->GetLRU(), 0u);
  EXPECT_TRUE(held->GetFlag(kTileFree));
  EXPECT_EQ(db->GetPixel(0, 0), 0x7u);
  db->dispose_database();  // deletes it; the sanitizer build checks for leaks
  EXPECT_EQ(CountTiles(kTileFree), pool->used_tiles);
}

// A raster larger than the pool: everything written must come back through the swap store.
TEST_F(SmallPoolTest, PatternSurvivesEvictionAndSwapIn) {
  ASSERT_EQ(pool->max_tiles, 8u);
  Database db = MakeDatabase(2400, 960, 0xFF000000);  // 10 x 4 = 40 tiles
  auto expected = [](int y, int x) { return (x == 1000 && y % 3 == 0) ? ~Pattern(y, x) : Pattern(y, x); };
  // Tile by tile, so that each tile is evicted once.
  std::vector<UInt32> seg(246);
  for (int tr = 0; tr < 4; ++tr)
    for (int tc = 0; tc < 10; ++tc)
      for (int y = tr * 240; y < tr * 240 + 240; ++y) {
        for (int i = 0; i < 240; ++i) seg[i] = Pattern(y, tc * 240 + i);
        ASSERT_TRUE(db->pb_put(static_cast<SInt16>(y), static_cast<SInt16>(tc * 240), 240, seg.data()));
      }
  EXPECT_LE(pool->used_tiles, 8);
  for (int i = 0; i < 40; ++i) EXPECT_FALSE(db->GetTileControl(i)->IsConstant());
  // Rewrite a column of pixels in four tiles that are in the swap store by now: they go back to their slots.
  for (int y = 0; y < 960; y += 3) {
    const UInt32 v = ~Pattern(y, 1000);
    ASSERT_TRUE(db->pb_put(static_cast<SInt16>(y), 1000, 1, &v));
  }
  // Back in the other order, in spans that cross the seams.
  for (int tr = 3; tr >= 0; --tr)
    for (int tc = 9; tc >= 0; --tc)
      for (int y = tr * 240; y < tr * 240 + 240; ++y) {
        const int x0 = std::max(0, tc * 240 - 3);
        const int n = std::min(2400, tc * 240 + 243) - x0;
        ASSERT_TRUE(db->pb_get(static_cast<SInt16>(y), static_cast<SInt16>(x0), static_cast<SInt16>(n), seg.data()));
        for (int i = 0; i < n; ++i) ASSERT_EQ(seg[i], expected(y, x0 + i)) << y << "," << x0 + i;
      }
  std::vector<UInt32> got(2400);
  for (int y : {0, 239, 240, 600, 959}) {
    ASSERT_TRUE(db->pb_get(static_cast<SInt16>(y), 0, 2400, got.data()));
    for (int x = 0; x < 2400; ++x) ASSERT_EQ(got[x], expected(y, x)) << y << "," << x;
  }
  for (int x : {0, 239, 1000, 2399}) {
    ASSERT_TRUE(db->pb_get_column(0, static_cast<SInt16>(x), 960, got.data()));
    for (int y = 0; y < 960; ++y) ASSERT_EQ(got[y], expected(y, x)) << y << "," << x;
  }
  EXPECT_FALSE(pool->GetTempFileOverflow());
  EXPECT_LE(pool->used_tiles, 8);
  int slots = 0;
  for (SInt64 i = 0; i < pool->swap_slot_count; ++i) slots += pool->swap_slot_table[i] != nullptr;
  EXPECT_LE(slots, 40);  // one slot per cell, reused at every write-back
}

// A raster larger than the pool, written with room asked for between tiles (as the brushes ask before each
// stroke, which releases tiles once the pool is full): everything comes back, and the pool asks the
// application for no more blocks than its budget.
TEST_F(SmallPoolTest, ReleasingTilesForRoomKeepsTheBlockCountWithinTheBudget) {
  Database db = MakeDatabase(2400, 960, 0xFF000000);  // 10 x 4 = 40 tiles
  std::vector<UInt32> seg(240);
  for (int pass = 0; pass < 3; ++pass)
    for (int t = 0; t < 40; ++t) {
      ASSERT_TRUE(pool->memory_prep(2 * 230432));
      const int tr = t / 10, tc = t % 10;
      for (int y = tr * 240; y < tr * 240 + 240; ++y) {
        for (int i = 0; i < 240; ++i) seg[i] = Pattern(y, tc * 240 + i) + static_cast<UInt32>(pass);
        ASSERT_TRUE(db->pb_put(static_cast<SInt16>(y), static_cast<SInt16>(tc * 240), 240, seg.data()));
      }
    }
  EXPECT_LE(blocks.size(), 8u);
  std::vector<UInt32> got(2400);
  for (int y = 0; y < 960; y += 7) {
    ASSERT_TRUE(db->pb_get(static_cast<SInt16>(y), 0, 2400, got.data()));
    for (int x = 0; x < 2400; ++x) ASSERT_EQ(got[x], Pattern(y, x) + 2u) << y << "," << x;
  }
  EXPECT_LE(blocks.size(), 8u);
  EXPECT_FALSE(pool->GetTempFileOverflow());
}

// Tile pixel blocks come without a zero fill: fresh ones here hold a stray pattern, and recycled ones hold
// the pixels of the tile before. Every loaded tile must show its own cell's pixels only.
TEST_F(SmallPoolTest, UnclearedTileBlocksShowOnlyTheirCellsPixels) {
  static int uncleared = 0;
  uncleared = 0;
  dozovAllocateUnclearedMemoryFromApp = [](SInt32 size) -> void* {
    void* p = Allocate(size);
    if (p) std::memset(p, 0xA5, static_cast<size_t>(size));
    ++uncleared;
    return p;
  };
  Database db = MakeDatabase(2400, 960, 0x00ABCDEF);  // 10 x 4 = 40 tiles, more than the pool holds
  auto written = [](int tr, int tc) { return (tr + tc) % 2 == 0; };
  // One pixel in every other tile: those cells go to the swap store with the fill around that pixel.
  for (int tr = 0; tr < 4; ++tr)
    for (int tc = 0; tc < 10; ++tc)
      if (written(tr, tc)) {
        const UInt32 v = Pattern(tr, tc);
        ASSERT_TRUE(db->pb_put(static_cast<SInt16>(tr * 240 + 7), static_cast<SInt16>(tc * 240 + 11), 1, &v));
      }
  EXPECT_GT(uncleared, 0);
  EXPECT_EQ(uncleared, static_cast<int>(blocks.size()));  // the pool's blocks only, none zero-filled
  std::vector<UInt32> row(2400);
  for (int pass = 0; pass < 2; ++pass)
    for (int y = 0; y < 960; ++y) {
      ASSERT_TRUE(db->pb_get(static_cast<SInt16>(y), 0, 2400, row.data()));
      for (int x = 0; x < 2400; ++x) {
        const int tr = y / 240;
        const int tc = x / 240;
        const bool mark = written(tr, tc) && y % 240 == 7 && x % 240 == 11;
        ASSERT_EQ(row[x], mark ? Pattern(tr, tc) : 0x00ABCDEFu) << "pass " << pass << " at " << x << "," << y;
      }
    }
}

TEST_F(SmallPoolTest, ReadsThatCannotLoadATileGiveTheFillValue) {
  Database db = MakeDatabase(960, 240, 0x00ABCDEF);
  std::vector<UInt32> row(960, 0x01020304);
  ASSERT_TRUE(db->pb_put(5, 0, 960, row.data()));  // four real tiles
  // Scratch tiles take the whole pool; the written cells now live in the swap store only.
  std::vector<ITile*> grabbed;
  while (ITile* t = pool->grab_tile()) grabbed.push_back(t);
  EXPECT_EQ(grabbed.size(), 8u);
  EXPECT_EQ(db->GetTileControl(0)->GetTile(), nullptr);

  StopAlertRecorder alerts;
  std::vector<UInt32> out(960, 0);
  EXPECT_EQ(db->GetPixel(5, 10), 0x00ABCDEFu);
  EXPECT_FALSE(db->pb_get(5, 200, 100, out.data()));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(out[i], 0x00ABCDEFu);
  EXPECT_FALSE(db->pb_get_extended(5, -10, 20, out.data()));
  EXPECT_EQ(out[15], 0x00ABCDEFu);
  Rect r{0, 230, 10, 250};
  std::vector<UInt32> rect(200, 0);
  EXPECT_FALSE(db->pb_get_rect(&r, rect.data()));
  for (UInt32 v : rect) ASSERT_EQ(v, 0x00ABCDEFu);
  // The scan line keeps every word at its place: runs that cannot be had read from the buffer.
  ScanLineIter it;
  std::vector<UInt32> buf(300, 0);
  EXPECT_FALSE(db->pb_get_scanline(5, 100, 300, buf.data(), it, false));
  EXPECT_EQ(it.segment_count, 2);
  for (int i = 0; i < 300; ++i, ++it) ASSERT_EQ(*static_cast<UInt32*>(it), 0x00ABCDEFu);
  // Writes are refused and reported as out of memory.
  EXPECT_FALSE(db->pb_put(6, 0, 10, row.data()));
  EXPECT_TRUE(alerts.Saw(1, 11));

  // Once a scratch tile is given back the pixels are all there.
  pool->FreeTile(grabbed.back());
  --pool->used_tiles;
  EXPECT_EQ(db->GetPixel(5, 10), 0x01020304u);
}

TEST_F(SmallPoolTest, FullSwapStoreReportsOutOfMemoryInsteadOfDroppingWrites) {
  ITileManager::finalize();
  pool = ITileManager::instance();
  pool->swap_slot_count = 3;  // two usable slots
  ASSERT_TRUE(pool->init_tiles(8));
  Database db = MakeDatabase(2640, 240, 0);
  std::vector<UInt32> row(2640);
  for (int x = 0; x < 2640; ++x) row[x] = Pattern(0, x);
  StopAlertRecorder alerts;
  // Eleven dirty tiles: eight in the pool, two in the swap store, and the third eviction has nowhere to go.
  EXPECT_FALSE(db->pb_put(0, 0, 2640, row.data()));
  EXPECT_TRUE(alerts.Saw(1, 11));
  EXPECT_TRUE(pool->GetTempFileOverflow());
  EXPECT_TRUE(db->GetTileControl(10)->IsConstant());
  // What was accepted is all still there, in the pool or the swap store.
  pool->max_tiles = 16;
  std::vector<UInt32> got(240);
  for (int column = 0; column < 10; ++column) {
    EXPECT_FALSE(db->GetTileControl(column)->IsConstant());
    ASSERT_TRUE(db->pb_get(0, static_cast<SInt16>(column * 240), 240, got.data()));
    for (int x = 0; x < 240; ++x) ASSERT_EQ(got[x], Pattern(0, column * 240 + x));
  }
}
