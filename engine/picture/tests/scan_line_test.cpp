#include <gtest/gtest.h>

#include <vector>

#include "engine/picture/tests/tile_pool_fixture.h"

namespace {

std::vector<UInt32> Walk(ScanLineIter& it, int count) {
  std::vector<UInt32> words;
  it.Reset();
  for (int i = 0; i < count; ++i, ++it) words.push_back(*static_cast<UInt32*>(it));
  return words;
}

}  // namespace

TEST_F(TilePoolTest, ScanLineRunsPointIntoTheTiles) {
  Database db = MakeDatabase(720, 480, 0xFF000000);  // 3 x 2 tiles
  std::vector<UInt32> row(720);
  for (int x = 0; x < 720; ++x) row[x] = Pattern(250, x);
  ASSERT_TRUE(db->pb_put(250, 0, 720, row.data()));

  ScanLineIter it;
  std::vector<UInt32> buf(800, 0);
  // From 10 left of the database to 30 beyond it: prefix, three tiles, suffix.
  ASSERT_TRUE(db->pb_get_scanline(250, -10, 770, buf.data(), it, false));
  EXPECT_EQ(it.segment_count, 5);
  EXPECT_EQ(it.segment_index, 0);
  EXPECT_EQ(static_cast<UInt32*>(it), buf.data());
  EXPECT_EQ(it.starts[1], db->GetTileControl(3)->GetTile()->GetData() + 10 * 240);
  std::vector<UInt32> want(10, 0xFF000000);
  want.insert(want.end(), row.begin(), row.end());
  want.insert(want.end(), 40, 0xFF000000);
  EXPECT_EQ(Walk(it, 770), want);
  // Its tiles are locked until the iterator lets them go.
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(db->GetTileControl(3 + c)->GetTile()->GetFlag(kTileLocked));
  it.ReleaseTiles();
  for (int c = 0; c < 3; ++c) EXPECT_FALSE(db->GetTileControl(3 + c)->GetTile()->GetFlag(kTileLocked));

  // Stepping: += lands where as many ++ land; [] and () look into the next run.
  ASSERT_TRUE(db->pb_get_scanline(250, 100, 600, buf.data(), it, false));
  ASSERT_EQ(it.segment_count, 3);
  for (int n : {0, 1, 139, 140, 141, 380, 599}) {
    ScanLineIter& a = it;
    a.Reset();
    for (int i = 0; i < n; ++i) ++a;
    UInt32* stepped = a;
    a.Reset();
    a += n;
    EXPECT_EQ(static_cast<UInt32*>(a), stepped) << n;
    EXPECT_EQ(*static_cast<UInt32*>(a), row[100 + n]);
  }
  it.Reset();
  it += 130;
  EXPECT_EQ(*it[20], row[250]);  // 10 words into the next tile
  EXPECT_EQ(*it(9), row[239]);
  EXPECT_EQ(it[20], it(20));
}

TEST_F(TilePoolTest, ScanLinePastTheEndTouchesNoPixel) {
  Database db = MakeDatabase(240, 240, 0x5);
  ScanLineIter it;
  std::vector<UInt32> buf(10, 0);
  ASSERT_TRUE(db->pb_get_scanline(0, 235, 10, buf.data(), it));
  ASSERT_EQ(it.segment_count, 2);
  it += 4;
  EXPECT_EQ(it(1), &buf[5]);
  it += 5;  // the last word of the last run
  EXPECT_EQ(it.segment_index, 1);
  UInt32* scratch = it[1];
  EXPECT_NE(scratch, buf.data() + 10);
  ++it;
  EXPECT_EQ(it.segment_index, it.segment_count);
  UInt32* past = it;
  *past = 77;  // reaches no picture
  ++it;
  it += 3;
  EXPECT_EQ(it.segment_index, it.segment_count);
  EXPECT_EQ(db->GetPixel(0, 239), 0x5u);
  for (int i = 5; i < 10; ++i) EXPECT_EQ(buf[i], 0x5u);
}

TEST_F(TilePoolTest, ScanLineOutsideTheDatabaseIsOneRunOfFill) {
  Database db = MakeDatabase(480, 480, 0xFF000000);
  struct Case {
    SInt16 y, x, count;
  };
  const Case cases[] = {{10, -300, 200}, {-1, 0, 50}, {480, 10, 50}, {5, 480, 30}, {5, -10, 30}};
  for (const Case& c : cases) {
    ScanLineIter it;
    std::vector<UInt32> buf(c.count, 0);
    ASSERT_TRUE(db->pb_get_scanline(c.y, c.x, c.count, buf.data(), it));
    const bool row_outside = !(c.x == -10);
    if (row_outside) {
      EXPECT_EQ(it.segment_count, 1);
      EXPECT_EQ(static_cast<UInt32*>(it), buf.data());
      EXPECT_EQ(it.ends[0], buf.data() + c.count);
    }
    EXPECT_EQ(Walk(it, c.count), std::vector<UInt32>(c.count, 0xFF000000));
  }
  EXPECT_EQ(pool->used_tiles, 1);  // only the last case reached into a tile
}

TEST_F(TilePoolTest, LongScanLinesUseHeapStorage) {
  Database db = MakeDatabase(6000, 240, 0);
  std::vector<UInt32> buf(6000);
  ScanLineIter it;
  ASSERT_TRUE(db->pb_get_scanline(3, 0, 6000, buf.data(), it));
  EXPECT_TRUE(it.owns_tables);
  EXPECT_EQ(it.segment_count, 25);
  for (int i = 0; i < 6000; ++i, ++it) *static_cast<UInt32*>(it) = static_cast<UInt32>(i);
  // Shorter rows reuse the storage.
  ASSERT_TRUE(db->pb_get_scanline(4, 0, 100, buf.data(), it));
  EXPECT_TRUE(it.owns_tables);
  ASSERT_TRUE(db->pb_get(3, 0, 6000, buf.data()));
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(buf[i], static_cast<UInt32>(i));
  ScanLineIter short_one;
  ASSERT_TRUE(db->pb_get_scanline(3, 0, 4320, buf.data(), short_one));
  EXPECT_FALSE(short_one.owns_tables);  // up to 20 runs stay inline
}

TEST_F(TilePoolTest, TwoIteratorsOnOneTile) {
  Database db = MakeDatabase(240, 240, 0);
  std::vector<UInt32> a_buf(10), b_buf(10);
  ScanLineIter a;
  ASSERT_TRUE(db->pb_get_scanline(0, 0, 10, a_buf.data(), a, false));
  ITile* tile = db->GetTileControl(0)->GetTile();
  {
    ScanLineIter b;
    ASSERT_TRUE(db->pb_get_scanline(1, 0, 10, b_buf.data(), b, false));
    EXPECT_EQ(db->GetTileControl(0)->GetTile(), tile);
  }
  EXPECT_TRUE(tile->GetFlag(kTileLocked));  // still held by the first
  a.ReleaseTiles();
  a.ReleaseTiles();
  EXPECT_FALSE(tile->GetFlag(kTileLocked));
}

// Writes through scan lines must reach the swap store when their tiles are reused.
TEST_F(SmallPoolTest, ScanLineWritesSurviveEviction) {
  Database db = MakeDatabase(2400, 480, 0x00FFFFFF);
  // Row 10 is first written with pb_put, so its tiles are real; they are evicted and read back clean.
  std::vector<UInt32> row(2400, 0x00000001);
  ASSERT_TRUE(db->pb_put(10, 0, 2400, row.data()));
  std::vector<UInt32> got(2400);
  ASSERT_TRUE(db->pb_get(10, 0, 2400, got.data()));
  // Cell (column 1, row 1) is loaded read-only as a constant tile, as a reader would.
  ASSERT_NE(db->load_tile(1, 1, false, false), nullptr);
  ASSERT_TRUE(db->GetTileControl(11)->GetTile()->GetFlag(kTileConstantContent));

  std::vector<UInt32> buf(2400);
  for (SInt16 y : {SInt16{10}, SInt16{300}}) {
    for (int start = 0; start < 2400; start += 1200) {  // seven tiles at most per iterator
      ScanLineIter it;
      ASSERT_TRUE(db->pb_get_scanline(y, static_cast<SInt16>(start), 1200, buf.data(), it));
      for (int i = 0; i < 1200; ++i, ++it) *static_cast<UInt32*>(it) = Pattern(y, start + i);
    }
  }
  // Push every tile out through other work in the pool.
  Database other = MakeDatabase(2400, 240, 0);
  std::vector<UInt32> noise(2400, 0xDEAD);
  ASSERT_TRUE(other->pb_put(0, 0, 2400, noise.data()));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(db->GetTileControl(i)->GetTile(), nullptr) << i;

  for (SInt16 y : {SInt16{10}, SInt16{300}}) {
    ASSERT_TRUE(db->pb_get(y, 0, 2400, got.data()));
    for (int x = 0; x < 2400; ++x) ASSERT_EQ(got[x], Pattern(y, x)) << y << "," << x;
  }
  ASSERT_TRUE(db->pb_get(11, 0, 2400, got.data()));
  for (int x = 0; x < 2400; ++x) ASSERT_EQ(got[x], 0x00FFFFFFu);
}

// A constant tile written through a scan line is no longer offered to other cells as that constant.
TEST_F(TilePoolTest, ScanLineWriteIntoAConstantTileEndsItsConstancy) {
  Database a = MakeDatabase(240, 240, 0x00FFFFFF);
  ITile* t = a->load_tile(0, 0, false, false);
  ASSERT_TRUE(t->GetFlag(kTileConstantContent));
  {
    ScanLineIter it;
    std::vector<UInt32> buf(5);
    ASSERT_TRUE(a->pb_get_scanline(7, 3, 5, buf.data(), it));
    *static_cast<UInt32*>(it) = 0x00000042;
  }
  EXPECT_FALSE(t->GetFlag(kTileConstantContent));
  EXPECT_TRUE(t->GetFlag(kTileDirty));
  EXPECT_FALSE(a->GetTileControl(0)->IsConstant());
  Database b = MakeDatabase(240, 240, 0x00FFFFFF);
  ITile* u = b->load_tile(0, 0, false, false);
  EXPECT_NE(u, t);
  EXPECT_EQ(b->GetPixel(7, 3), 0x00FFFFFFu);
  EXPECT_EQ(u->GetData()[7 * 240 + 3], 0x00FFFFFFu);
  EXPECT_EQ(a->GetPixel(7, 3), 0x42u);
}
