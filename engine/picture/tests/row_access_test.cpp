#include <gtest/gtest.h>

#include <vector>

#include "engine/picture/database/database_handle.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/tests/tile_pool_fixture.h"

using RowAccessTest = TilePoolTest;

TEST_F(RowAccessTest, GetAndPutCopyRowSegmentsAcrossTiles) {
  Database db = MakeDatabase(1000, 500, 0xFF000000);
  std::vector<UInt32> row(700);
  for (int i = 0; i < 700; ++i) row[i] = Pattern(260, 150 + i);
  RIP_pb_put(db.get(), 260, 150, 700, row.data());
  std::vector<UInt32> got(700, 0);
  RIP_pb_get(db.get(), 260, 150, 700, got.data());
  EXPECT_EQ(got, row);

  // A segment not wholly inside the tile grid (1,200 x 720) is not written at all.
  const std::vector<UInt32> ones(50, 1);
  RIP_pb_put(db.get(), 260, 1180, 50, const_cast<UInt32*>(ones.data()));
  RIP_pb_put(db.get(), -1, 0, 50, const_cast<UInt32*>(ones.data()));
  RIP_pb_put(db.get(), 720, 0, 50, const_cast<UInt32*>(ones.data()));
  RIP_pb_put(nullptr, 0, 0, 50, const_cast<UInt32*>(ones.data()));
  std::vector<UInt32> tail(20);
  RIP_pb_get(db.get(), 260, 1180, 20, tail.data());
  EXPECT_EQ(tail, std::vector<UInt32>(20, 0xFF000000u));
  EXPECT_EQ(db->GetPixel(719, 0), 0xFF000000u);
  // Inside the grid, beyond the picture's own width, is still inside.
  RIP_pb_put(db.get(), 719, 1150, 50, const_cast<UInt32*>(ones.data()));
  EXPECT_EQ(db->GetPixel(719, 1199), 1u);

  // The extended read fills everything outside with the fill value.
  std::vector<UInt32> wide(30);
  RIP_pb_get_extended(db.get(), 260, 140, 30, wide.data());
  for (int i = 0; i < 30; ++i) EXPECT_EQ(wide[i], i < 10 ? 0xFF000000u : row[i - 10]) << i;
  RIP_pb_get_extended(db.get(), -5, -20, 30, wide.data());
  EXPECT_EQ(wide, std::vector<UInt32>(30, 0xFF000000u));
}

TEST_F(RowAccessTest, GetOutsideTheGridIsCaughtInDebugBuilds) {
  Database db = MakeDatabase(240, 240, 0);
  std::vector<UInt32> buf(20, 7);
  EXPECT_DEBUG_DEATH(RIP_pb_get(db.get(), 240, 0, 10, buf.data()), "");
  EXPECT_DEBUG_DEATH(RIP_pb_get(db.get(), 0, 235, 10, buf.data()), "");
  EXPECT_DEBUG_DEATH(RIP_pb_get(db.get(), 0, -1, 10, buf.data()), "");
}

// A row of 1,000 pixels from x = -30 over a picture 5 tiles wide: a run left of the picture, then one run
// in each of the five tiles.
class ScanLineSpanTest : public TilePoolTest {
 protected:
  static constexpr int kWidth = 1000;  // 5 tiles, the fifth partly used
  static constexpr SInt16 kRow = 250;
  static constexpr SInt16 kStart = -30;
  static constexpr SInt16 kCount = 1000;

  void SetUp() override {
    TilePoolTest::SetUp();
    ASSERT_TRUE(picture_database::new_database(handle, nullptr, kWidth, 480, 0xFF000000, tile_data_pixels, true, 0,
                                               0));
    std::vector<UInt32> row(kWidth);
    for (int x = 0; x < kWidth; ++x) row[x] = Pattern(kRow, x);
    RIP_pb_put(handle, kRow, 0, kWidth, row.data());
    buffer.assign(kCount, 0);
    RIP_pb_get_scanline(handle, kRow, kStart, kCount, buffer.data(), it);
  }

  void TearDown() override {
    it.Init(1);
    handle.release();
    TilePoolTest::TearDown();
  }

  // The word the iterator should show at offset i of the span.
  static UInt32 Expected(int i) {
    const int x = kStart + i;
    return x >= 0 && x < kWidth ? Pattern(kRow, x) : 0xFF000000u;
  }

  picture_database handle;
  std::vector<UInt32> buffer;
  ScanLineIter it;
};

TEST_F(ScanLineSpanTest, RunsCoverTheSpanInOrder) {
  // 30 left of the picture, 240 in each of four tiles, 10 of the fifth (its columns 960..969).
  ASSERT_EQ(it.segment_count, 6);
  EXPECT_EQ(it.starts[0], buffer.data());
  EXPECT_EQ(it.ends[0], buffer.data() + 30);
  for (int s = 1; s <= 5; ++s) {
    ITile* tile = handle->GetTileControl(handle->GetXTiles() + s - 1)->GetTile();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(it.starts[s], tile->GetData() + (kRow % 240) * 240);
    EXPECT_TRUE(tile->GetFlag(kTileLocked));
    EXPECT_EQ(it.tiles[s - 1], tile);
  }
  EXPECT_EQ(it.tiles[5], nullptr);
  EXPECT_EQ(it.ends[5] - it.starts[5], 1000 - 30 - 4 * 240);
  EXPECT_FALSE(it.owns_tables);

  it.Reset();
  for (int i = 0; i < kCount; ++i, ++it) ASSERT_EQ(*static_cast<UInt32*>(it), Expected(i)) << i;
  EXPECT_EQ(it.segment_index, it.segment_count);
}

TEST_F(ScanLineSpanTest, StepByNLandsWhereNSingleStepsLand) {
  std::vector<UInt32*> stepped(kCount + 1);
  it.Reset();
  for (int i = 0; i <= kCount; ++i, ++it) stepped[i] = it;
  for (int n = 0; n < kCount; ++n) {
    it.Reset();
    it += n;
    ASSERT_EQ(static_cast<UInt32*>(it), stepped[n]) << n;
    ASSERT_EQ(*static_cast<UInt32*>(it), Expected(n)) << n;
  }
  // Several jumps in a row across seams, from a position inside a run.
  for (int from : {0, 29, 30, 269, 500}) {
    for (int n : {1, 239, 240, 241, 480, 700}) {
      if (from + n >= kCount) continue;
      it.Reset();
      it += from;
      it += n;
      ASSERT_EQ(static_cast<UInt32*>(it), stepped[from + n]) << from << "+" << n;
    }
  }
}

TEST_F(ScanLineSpanTest, LookAheadReachesIntoTheNextRunOnly) {
  it.Reset();
  it += 25;  // 5 words before the first tile
  EXPECT_EQ(*it[5], Pattern(kRow, 0));
  EXPECT_EQ(it(7), it.starts[1] + 2);
  EXPECT_EQ(*it(4), 0xFF000000u);
  it += 5 + 230;  // column 230 of the first tile
  EXPECT_EQ(it[15], it.starts[2] + 5);
  EXPECT_EQ(*it[15], Pattern(kRow, 245));
  // Beyond the next run: the operators' scratch words, not pixels.
  UInt32* far = it[10 + 240 + 1];
  EXPECT_NE(far, it(10 + 240 + 1));
  EXPECT_EQ(*far, 0xDEADBEEFu);
}

TEST_F(ScanLineSpanTest, WritesGoToThePictureAndPastTheEndToScratch) {
  it.Reset();
  it += 30 + 300;
  *static_cast<UInt32*>(it) = 0x00ABCDEF;
  it += kCount - 331;  // the last word of the span
  EXPECT_EQ(it.segment_index, it.segment_count - 1);
  ++it;
  EXPECT_EQ(it.segment_index, it.segment_count);
  UInt32* past = it;
  *past = 0x11111111;  // reaches no picture
  it += 10;
  EXPECT_EQ(static_cast<UInt32*>(it), past);
  *past = 0xDEADBEEF;

  EXPECT_EQ(handle->GetPixel(kRow, 300), 0x00ABCDEFu);
  std::vector<UInt32> row(kWidth);
  RIP_pb_get(handle, kRow, 0, kWidth, row.data());
  for (int x = 0; x < kWidth; ++x)
    if (x != 300) {
      ASSERT_EQ(row[x], Pattern(kRow, x)) << x;
    }
}

TEST_F(RowAccessTest, ScanLineWithoutADatabaseRunsOverTheBuffer) {
  std::vector<UInt32> buf = {1, 2, 3};
  ScanLineIter it;
  RIP_pb_get_scanline(nullptr, 0, 0, 3, buf.data(), it);
  ASSERT_EQ(it.segment_count, 1);
  EXPECT_EQ(*static_cast<UInt32*>(it), 1u);
  it += 2;
  EXPECT_EQ(*static_cast<UInt32*>(it), 3u);
}
