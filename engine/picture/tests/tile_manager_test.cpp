#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "engine/picture/tests/tile_pool_fixture.h"

namespace {

// Tiles assigned to stand-in cells, stamped in list order (oldest first).
struct OwnedTiles {
  std::vector<ITileControl> cells;
  std::vector<ITile*> tiles;
  OwnedTiles() = default;
  OwnedTiles(OwnedTiles&&) = default;
  ~OwnedTiles() {  // as a database does: no tile may keep pointing at a cell that goes away
    if (!ITileManager::m_instance) return;
    for (ITile* t = ITileManager::m_instance->first_tile(); t; t = t->list_next)
      if (t->owner_cell >= cells.data() && t->owner_cell < cells.data() + cells.size()) t->owner_cell = nullptr;
  }
};

OwnedTiles MakeOwnedTiles(ITileManager* pool, int n) {
  OwnedTiles o;
  o.cells.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    ITile* t = pool->get_free_tile(gft_load, 0);
    EXPECT_NE(t, nullptr);
    t->SetFlags(0);
    t->SetControl(&o.cells[i]);
    o.cells[i].resident_tile = t;
    t->UpdateLRUTime();
    o.tiles.push_back(t);
  }
  return o;
}

}  // namespace

TEST(TileBudget, ComputedFromTheShareOfTheMemoryEstimate) {
  struct Case {
    SInt32 percent;
    UInt32 tiles;
  };
  // 354 tiles fit the estimate; 2 % gives 7, raised to 8; a huge share is held at 9,319.
  const Case cases[] = {{75, 265}, {100, 354}, {2, 8}, {0, 8}, {3000, 9319}};
  for (const Case& c : cases) {
    ITileManager::finalize();
    ITileManager* pool = ITileManager::instance();
    EXPECT_EQ(pool->max_tiles, 8u);
    pool->memory_percent = c.percent;
    pool->SetupMaximumTiles();
    EXPECT_EQ(pool->max_tiles, c.tiles) << c.percent << " %";
  }
  ITileManager::finalize();
  ITileManager* pool = ITileManager::instance();
  ASSERT_TRUE(pool->init_tiles());
  EXPECT_EQ(pool->GetTotalMemForApp(), 61064480u);
  EXPECT_EQ(pool->GetFreeMem(), 61064480u);
  EXPECT_EQ(pool->GetDesiredFreeMem(), 5000000u);
  EXPECT_EQ(pool->swap_slot_size, 230400);
  EXPECT_FALSE(pool->GetTempFileOverflow());
  ITileManager::finalize();
}

TEST_F(TilePoolTest, NewTilesUntilTheBudgetThenReuse) {
  pool->max_tiles = 3;
  OwnedTiles o = MakeOwnedTiles(pool, 3);
  EXPECT_EQ(pool->used_tiles, 3);
  EXPECT_EQ(blocks.size(), 3u);
  // At the budget the oldest tile is taken back from its cell.
  ITile* t = pool->get_free_tile(gft_load, 0);
  EXPECT_EQ(t, o.tiles[0]);
  EXPECT_EQ(o.cells[0].resident_tile, nullptr);
  EXPECT_TRUE(t->GetFlag(kTileFree));
  EXPECT_EQ(t->GetLRU(), 0u);
  EXPECT_EQ(pool->used_tiles, 3);
  EXPECT_EQ(ListLength(), 3);
}

TEST_F(TilePoolTest, ChoiceOfTile) {
  pool->max_tiles = 4;
  OwnedTiles o = MakeOwnedTiles(pool, 4);
  // Equal stamps: the tile nearer the front wins.
  o.tiles[1]->lru_stamp = 100;
  o.tiles[3]->lru_stamp = 100;
  o.tiles[0]->lru_stamp = 200;
  o.tiles[2]->lru_stamp = 300;
  EXPECT_EQ(pool->get_free_tile(gft_release, 0), o.tiles[1]);
  // It went to the back and is free with stamp 0: it is taken again at once.
  EXPECT_EQ(pool->get_free_tile(gft_release, 0), o.tiles[1]);
  // Locked tiles are never chosen.
  o.tiles[1]->Lock();
  EXPECT_EQ(pool->get_free_tile(gft_release, 0), o.tiles[3]);
}

TEST_F(TilePoolTest, ConstantRequestsOnlyReuseTilesHoldingThatConstant) {
  pool->max_tiles = 8;
  OwnedTiles o = MakeOwnedTiles(pool, 3);
  // The oldest tile holds no constant; the next holds another one.
  o.tiles[1]->SetFlags(kTileConstantContent);
  o.tiles[1]->SetConstantValue(0x11);
  o.tiles[2]->SetFlags(kTileConstantContent);
  o.tiles[2]->SetConstantValue(0x22);
  EXPECT_EQ(pool->get_free_tile(gft_constant, 0x22), o.tiles[2]);
  EXPECT_EQ(pool->get_free_tile(gft_constant, 0x33), nullptr);
  EXPECT_EQ(pool->used_tiles, 3);  // never a new tile, though the budget allows one
  EXPECT_EQ(pool->get_free_tile(gft_release, 0), o.tiles[2]);  // free now, stamp 0
}

TEST_F(TilePoolTest, FailedBlockAllocationFallsBackToReuse) {
  pool->max_tiles = 8;
  OwnedTiles o = MakeOwnedTiles(pool, 2);
  allocation_limit = blocks.size();
  EXPECT_EQ(pool->get_free_tile(gft_load, 0), o.tiles[0]);
  EXPECT_EQ(pool->used_tiles, 2);
  ITileManager::finalize();
  pool = ITileManager::instance();
  EXPECT_EQ(pool->get_free_tile(gft_load, 0), nullptr);  // nothing to fall back on
  EXPECT_EQ(pool->grab_tile(), nullptr);
}

TEST_F(TilePoolTest, ReleaseAndRoomForRequests) {
  EXPECT_TRUE(pool->memory_prep(1ull << 40));  // an empty pool always says yes
  pool->max_tiles = 8;
  OwnedTiles o = MakeOwnedTiles(pool, 1);
  EXPECT_EQ(pool->free_mem(1000000), 0);  // the last tile stays
  EXPECT_EQ(pool->free_mem(-5), -5);
  OwnedTiles more = MakeOwnedTiles(pool, 7);
  EXPECT_EQ(pool->used_tiles, 8);
  EXPECT_EQ(pool->GetFreeMem(), 0u);
  // One byte above a tile's worth releases two tiles, the oldest first.
  EXPECT_EQ(pool->free_mem(230433), 2 * 230432);
  EXPECT_EQ(o.cells[0].resident_tile, nullptr);
  EXPECT_EQ(more.cells[0].resident_tile, nullptr);
  EXPECT_EQ(pool->used_tiles, 6);
  EXPECT_EQ(ListLength(), 6);
  EXPECT_TRUE(pool->memory_prep(2 * 230432));  // within the free budget, nothing released
  EXPECT_EQ(pool->used_tiles, 6);
  EXPECT_TRUE(pool->memory_prep(3 * 230432));
  EXPECT_EQ(pool->used_tiles, 5);
  // A shortfall beyond the whole budget cannot be covered.
  EXPECT_FALSE(pool->memory_prep(3000000000ull));
  EXPECT_EQ(pool->used_tiles, 5);
  // Locked tiles are not released; what was released is reported.
  for (ITile* t = pool->first_tile(); t; t = t->list_next) t->Lock();
  EXPECT_EQ(pool->free_mem(1000000), 0);
  EXPECT_FALSE(pool->memory_prep(8 * 230432));
  // The engine's clean-up releases everything but one tile.
  for (ITile* t = pool->first_tile(); t; t = t->list_next) t->Unlock();
  EXPECT_EQ(pool->free_mem(134217728), 4 * 230432);
  EXPECT_EQ(pool->used_tiles, 1);
}

// The application frees no block before the engine's clean-up: a released tile's block goes to the next
// new tile, so releasing and making tiles again and again never asks the application for more blocks.
TEST_F(TilePoolTest, ReleasedTilesGiveTheirBlocksToTheNextNewTiles) {
  pool->max_tiles = 8;
  OwnedTiles first = MakeOwnedTiles(pool, 8);
  const std::vector<void*> made = blocks;
  std::vector<OwnedTiles> later;
  for (int round = 0; round < 50; ++round) {
    ASSERT_TRUE(pool->memory_prep(3 * 230432));  // as a brush asks before each stroke
    EXPECT_EQ(pool->used_tiles, 5);
    EXPECT_EQ(pool->spare_block_count(), 3u);
    later.push_back(MakeOwnedTiles(pool, 3));
    EXPECT_EQ(pool->spare_block_count(), 0u);
    for (ITile* t : later.back().tiles) EXPECT_NE(std::find(made.begin(), made.end(), t->GetData()), made.end());
  }
  EXPECT_EQ(blocks.size(), 8u);
  // Blocks kept for reuse are the application's still: the clean-up's release and the pool's end free none.
  EXPECT_EQ(pool->free_mem(134217728), 7 * 230432);
  EXPECT_EQ(pool->spare_block_count(), 7u);
  ITileManager::finalize();
  pool = ITileManager::instance();
  EXPECT_EQ(pool->spare_block_count(), 0u);
}

TEST_F(TilePoolTest, DiscardingReleasesAsFreeingDoesWithoutWritingDirtyTiles) {
  pool->max_tiles = 8;
  OwnedTiles o = MakeOwnedTiles(pool, 4);
  for (int i : {0, 2}) o.cells[i].DirtyTile(o.tiles[i]);
  EXPECT_EQ(pool->discard_mem(2 * 230432), 2 * 230432);  // the two oldest, one of them dirty
  EXPECT_EQ(pool->used_tiles, 2);
  EXPECT_EQ(o.cells[0].resident_tile, nullptr);
  EXPECT_EQ(o.cells[1].resident_tile, nullptr);
  EXPECT_FALSE(o.cells[0].GetFlag(kCellInSwap));
  EXPECT_EQ(o.cells[0].GetDiskAddr(), 0);
  for (SInt64 slot = 0; slot < pool->swap_slot_count; ++slot) EXPECT_EQ(pool->swap_slot_table[slot], nullptr);
  // Afterwards a release writes dirty tiles again.
  EXPECT_EQ(pool->free_mem(230432), 230432);
  EXPECT_TRUE(o.cells[2].GetFlag(kCellInSwap));
  EXPECT_GT(o.cells[2].GetDiskAddr(), 0);
}

TEST_F(TilePoolTest, ReservationKeepsEightTilesOut) {
  struct Case {
    int tiles;
    SInt16 request;
    int reserved;
  };
  const Case cases[] = {{10, 3, 2}, {5, 3, 0}, {10, 1, 0}, {150, 140, 136}, {20, 5, 5}};
  for (const Case& c : cases) {
    ITileManager::finalize();
    pool = ITileManager::instance();
    ASSERT_TRUE(pool->init_tiles());
    pool->max_tiles = static_cast<UInt32>(c.tiles);  // at the budget: reserved tiles come from reuse
    OwnedTiles o = MakeOwnedTiles(pool, c.tiles);
    pool->virtual_reserve_pages(c.request);
    EXPECT_EQ(CountTiles(kTileFree), c.reserved) << c.tiles << " tiles, " << c.request << " asked";
    EXPECT_EQ(CountTiles(kTileLocked), 0);
    for (int i = 0; i < c.reserved; ++i) EXPECT_EQ(o.cells[i].resident_tile, nullptr);
  }
}

TEST_F(TilePoolTest, ReuseKeepsWorkingPastTwoToTheThirtyTwoTouches) {
  for (UInt64 start : {UInt64{0x7FFFFFF0}, UInt64{0xFFFFFFF0}}) {
    ITileManager::finalize();
    pool = ITileManager::instance();
    ASSERT_TRUE(pool->init_tiles());
    ITile::LRU = start;
    pool->max_tiles = 3;
    OwnedTiles o = MakeOwnedTiles(pool, 3);
    for (int i = 0; i < 40; ++i) {  // the stamps cross 2^31 or 2^32
      o.tiles[1]->UpdateLRUTime();
      o.tiles[0]->UpdateLRUTime();
      o.tiles[2]->UpdateLRUTime();
    }
    EXPECT_GT(o.tiles[2]->GetLRU(), start + 100);
    EXPECT_EQ(pool->get_free_tile(gft_load, 0), o.tiles[1]);
    EXPECT_EQ(pool->get_free_tile(gft_release, 0), o.tiles[1]);
    o.tiles[1]->SetControl(&o.cells[1]);
    o.cells[1].resident_tile = o.tiles[1];
    o.tiles[1]->SetFlags(0);
    o.tiles[1]->UpdateLRUTime();
    EXPECT_EQ(pool->get_free_tile(gft_load, 0), o.tiles[0]);
  }
}

TEST_F(TilePoolTest, NestedLocksAreGivenBackOneByOne) {
  OwnedTiles o = MakeOwnedTiles(pool, 1);
  ITile* t = o.tiles[0];
  t->Lock();   // e.g. a tile walk
  t->RLock();  // e.g. a scan-line iterator
  t->RUnlock();
  EXPECT_TRUE(t->GetFlag(kTileLocked));
  t->Unlock();
  EXPECT_FALSE(t->GetFlag(kTileLocked));
  t->Unlock();  // an unbalanced unlock changes nothing more
  EXPECT_FALSE(t->GetFlag(kTileLocked));

  ITile* grabbed = pool->grab_tile();
  ASSERT_NE(grabbed, nullptr);
  EXPECT_NE(grabbed, t);
  EXPECT_TRUE(grabbed->GetFlag(kTileLocked) && grabbed->GetFlag(kTileGrabbed));
  grabbed->Unlock();
  EXPECT_TRUE(grabbed->GetFlag(kTileLocked));  // a grabbed tile is the caller's for good
  EXPECT_NE(pool->get_free_tile(gft_release, 0), grabbed);
}

TEST_F(TilePoolTest, SwapStoreKeepsDirtyTilesAndReusesTheirSlots) {
  pool->max_tiles = 8;
  OwnedTiles o = MakeOwnedTiles(pool, 2);
  EXPECT_FALSE(pool->flush_tile(nullptr, true));
  ITile* loose = pool->get_free_tile(gft_load, 0);
  EXPECT_FALSE(pool->flush_tile(loose, false));  // no cell

  ITile* t = o.tiles[0];
  ITileControl* cell = &o.cells[0];
  for (int i = 0; i < kTileWords; ++i) t->GetData()[i] = 0xA5000000u + static_cast<UInt32>(i);
  cell->DirtyTile(t);
  ASSERT_TRUE(pool->flush_tile(t, false));  // written back, stays in place
  EXPECT_FALSE(t->GetFlag(kTileDirty));
  EXPECT_EQ(cell->resident_tile, t);
  EXPECT_TRUE(cell->GetFlag(kCellInSwap));
  const SInt64 address = cell->GetDiskAddr();
  EXPECT_GT(address, 0);
  EXPECT_EQ(address % 230400, 0);

  // Written back again after a change: same slot.
  t->GetData()[7] = 0x12345678;
  cell->DirtyTile(t);
  ASSERT_TRUE(pool->flush_tile(t, true));
  EXPECT_EQ(cell->GetDiskAddr(), address);
  EXPECT_EQ(cell->resident_tile, nullptr);

  // Back from the swap store into another tile.
  ITile* other = o.tiles[1];
  for (int i = 0; i < kTileWords; ++i) other->GetData()[i] = 0;
  other->SetControl(cell);
  ASSERT_TRUE(pool->read_tile(other, address));
  EXPECT_EQ(other->GetData()[0], 0xA5000000u);
  EXPECT_EQ(other->GetData()[7], 0x12345678u);
  EXPECT_EQ(other->GetData()[kTileWords - 1], 0xA5000000u + kTileWords - 1);
  // A slot gives its pixels only to its own cell.
  other->SetControl(&o.cells[1]);
  EXPECT_FALSE(pool->read_tile(other, address));
  EXPECT_FALSE(pool->read_tile(other, 0));
  EXPECT_FALSE(pool->read_tile(other, address + 4));

  pool->free_tile_in_temp_file(cell);
  EXPECT_FALSE(cell->GetFlag(kCellInSwap));
  EXPECT_EQ(cell->GetDiskAddr(), 0);
  EXPECT_EQ(pool->swap_slot_table[address / 230400], nullptr);
  other->SetControl(cell);
  EXPECT_FALSE(pool->read_tile(other, address));
}

TEST_F(TilePoolTest, SwapFileIsPrivateAndUnlinked) {
  OwnedTiles o = MakeOwnedTiles(pool, 1);
  o.cells[0].DirtyTile(o.tiles[0]);
  ASSERT_TRUE(pool->flush_tile(o.tiles[0], true));
  int found = 0;
  DIR* dir = opendir("/proc/self/fd");
  ASSERT_NE(dir, nullptr);
  while (dirent* e = readdir(dir)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    if (std::string(target).find("tinvolo-swap-") == std::string::npos) continue;
    ++found;
    EXPECT_NE(std::string(target).find("(deleted)"), std::string::npos) << target;
    struct stat st;
    ASSERT_EQ(stat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  closedir(dir);
  EXPECT_EQ(found, 1);
}

TEST_F(TilePoolTest, FullSwapStoreFallsBackToACleanTile) {
  ITileManager::finalize();
  pool = ITileManager::instance();
  pool->swap_slot_count = 2;  // one usable slot
  ASSERT_TRUE(pool->init_tiles());
  pool->max_tiles = 3;
  OwnedTiles o = MakeOwnedTiles(pool, 3);
  ITileControl spare;
  ASSERT_TRUE(pool->write_tile(o.tiles[0], &spare));  // the only slot is taken
  o.cells[0].DirtyTile(o.tiles[0]);
  o.cells[2].DirtyTile(o.tiles[2]);
  o.tiles[0]->lru_stamp = 1;  // dirty, oldest
  o.tiles[1]->lru_stamp = 2;  // clean
  o.tiles[2]->lru_stamp = 3;  // dirty

  EXPECT_EQ(pool->get_free_tile(gft_load, 0), o.tiles[1]);
  EXPECT_TRUE(pool->GetTempFileOverflow());
  EXPECT_EQ(o.cells[0].resident_tile, o.tiles[0]);  // the dirty tile keeps its pixels in place
  EXPECT_TRUE(o.tiles[0]->GetFlag(kTileDirty));

  // Every unlocked tile dirty and nowhere to put them: no tile at all.
  o.tiles[1]->SetControl(&o.cells[1]);
  o.cells[1].resident_tile = o.tiles[1];
  o.tiles[1]->SetFlags(0);
  o.cells[1].DirtyTile(o.tiles[1]);
  o.tiles[1]->UpdateLRUTime();
  EXPECT_EQ(pool->get_free_tile(gft_load, 0), nullptr);
  EXPECT_EQ(pool->free_mem(230432), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(o.cells[i].resident_tile, o.tiles[i]);
}
