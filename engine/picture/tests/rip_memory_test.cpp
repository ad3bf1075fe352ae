#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/rip_memory.h"
#include "engine/picture/database/scratch_tiles.h"
#include "engine/picture/database/tile_walk_context.h"
#include "engine/picture/tests/tile_pool_fixture.h"

namespace {

// Fills `tiles` cells of a database, each with its own pool tile.
void FillTiles(IPictureDatabase* db, int tiles) {
  UInt32 v = 1;
  for (int i = 0; i < tiles; ++i) ASSERT_TRUE(db->pb_put(0, static_cast<SInt16>(i * 240), 1, &v));
}

}  // namespace

TEST_F(TilePoolTest, MemoryPrepWithNoTileInUseAlwaysHasRoom) {
  EXPECT_EQ(pool->used_tiles, 0);
  EXPECT_TRUE(RIP_memory_prep(0));
  EXPECT_TRUE(RIP_memory_prep(ULLONG_MAX));
}

TEST_F(SmallPoolTest, MemoryPrepReleasesLeastRecentlyUsedTiles) {
  Database db = MakeDatabase(240 * 8, 240, 0);
  FillTiles(db.get(), 8);
  ASSERT_EQ(pool->used_tiles, 8);
  EXPECT_TRUE(RIP_memory_prep(0));
  EXPECT_TRUE(RIP_memory_prep(2 * kTileAccountingBytes));
  EXPECT_EQ(pool->used_tiles, 6);
  // The two released tiles were the first written; their pixels went to the swap store.
  EXPECT_EQ(db->GetTileControl(0)->GetTile(), nullptr);
  EXPECT_EQ(db->GetTileControl(1)->GetTile(), nullptr);
  EXPECT_NE(db->GetTileControl(2)->GetTile(), nullptr);
  EXPECT_EQ(db->GetPixel(0, 0), 1u);

  // More than the pool can ever give: it releases what it can, keeps one tile, and says no.
  EXPECT_FALSE(RIP_memory_prep(100ull * kTileAccountingBytes));
  EXPECT_EQ(pool->used_tiles, 1);
}

TEST_F(SmallPoolTest, ResumeAsksForTheDesiredFreeMemory) {
  Database db = MakeDatabase(240 * 8, 240, 0);
  FillTiles(db.get(), 8);
  resume_mem_with_mainbuf();  // 5,000,000 bytes: more than 8 tiles
  EXPECT_EQ(pool->used_tiles, 1);
  RIP_cleanupTiles();
  EXPECT_EQ(pool->used_tiles, 1);
}

namespace {

struct AllocationLog {
  static inline std::vector<unsigned long long> preps;
  static inline std::vector<SInt32> allocations;
  static inline int failures = 0;  // allocations that fail before one succeeds

  static bool Prep(unsigned long long bytes) {
    preps.push_back(bytes);
    return false;
  }
  static Ptr Allocate(SInt32 size) {
    allocations.push_back(size);
    if (failures > 0) {
      --failures;
      return nullptr;
    }
    return NewPtr(size);
  }
  static void Reset(int fail) {
    preps.clear();
    allocations.clear();
    failures = fail;
  }
};

}  // namespace

TEST(FullNewPtr, RetriesOnceWithMoreRoom) {
  using rip_memory_detail::FullNewPtrWith;
  // Success at once: one budget test, one allocation; the test's answer is not looked at.
  AllocationLog::Reset(0);
  Ptr p = FullNewPtrWith(1000, &AllocationLog::Prep, &AllocationLog::Allocate);
  ASSERT_NE(p, nullptr);
  DisposePtr(p);
  EXPECT_EQ(AllocationLog::preps, std::vector<unsigned long long>({1000}));
  EXPECT_EQ(AllocationLog::allocations, std::vector<SInt32>({1000}));

  // One failure: a second test for 128,000 bytes more, then the same size again.
  AllocationLog::Reset(1);
  p = FullNewPtrWith(1000, &AllocationLog::Prep, &AllocationLog::Allocate);
  ASSERT_NE(p, nullptr);
  DisposePtr(p);
  EXPECT_EQ(AllocationLog::preps, std::vector<unsigned long long>({1000, 129000}));
  EXPECT_EQ(AllocationLog::allocations, std::vector<SInt32>({1000, 1000}));

  // Two failures: no third try.
  AllocationLog::Reset(2);
  EXPECT_EQ(FullNewPtrWith(1000, &AllocationLog::Prep, &AllocationLog::Allocate), nullptr);
  EXPECT_EQ(AllocationLog::allocations.size(), 2u);

  // A negative size asks the pool for nothing.
  AllocationLog::Reset(0);
  EXPECT_EQ(FullNewPtrWith(-4, &AllocationLog::Prep, &AllocationLog::Allocate), nullptr);
  EXPECT_TRUE(AllocationLog::preps.empty());
}

TEST_F(TilePoolTest, FullAllocationsGiveUsableBlocks) {
  Ptr p = FullNewPtr(64);
  ASSERT_NE(p, nullptr);
  p[63] = 1;
  DisposePtr(p);
  Handle h = FullNewHandle(64);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(*h, nullptr);
  (*h)[63] = 1;
  DisposeHandle(h);
}

TEST_F(TilePoolTest, GrabbedTilesAreKeptOutOfReuse) {
  ITile* t = RIP_grab_tile();
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->GetFlag(kTileGrabbed));
  EXPECT_TRUE(t->GetFlag(kTileLocked));
  t->RUnlock();
  EXPECT_TRUE(t->GetFlag(kTileLocked));  // a grabbed tile stays locked
  EXPECT_EQ(LockTile(t), t);
  EXPECT_EQ(UnlockTile(t), t);
  // A database that needs every other tile never gets this one.
  Database db = MakeDatabase(240 * 4, 240, 0);
  FillTiles(db.get(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_NE(db->GetTileControl(i)->GetTile(), t);
}

TEST_F(TilePoolTest, BufferGuardsAreMadeOnceFromGrabbedTiles) {
  CBufferGuards guards;
  EXPECT_EQ(guards.guard_count, 1);
  EXPECT_EQ(guards.GetCurrentBufferGuard(), nullptr);
  guards.CreateBufferGuards();
  CBufferGuard* g = guards.GetCurrentBufferGuard();
  ASSERT_EQ(g, guards.guards);
  ASSERT_NE(g->tile1, nullptr);
  ASSERT_NE(g->tile2, nullptr);
  EXPECT_NE(g->tile1, g->tile2);
  EXPECT_EQ(g->buffer1, g->tile1->GetData());
  EXPECT_EQ(g->buffer2, g->tile2->GetData());
  EXPECT_TRUE(g->tile1->GetFlag(kTileGrabbed));
  g->buffer1[kTileWords - 1] = 5;  // a whole tile's block

  const int used = pool->used_tiles;
  guards.CreateBufferGuards();
  EXPECT_EQ(guards.GetCurrentBufferGuard(), g);
  EXPECT_EQ(pool->used_tiles, used);
}

TEST_F(TilePoolTest, BufferWithoutATileIsTriedAgain) {
  allocation_limit = blocks.size();  // the application refuses every block
  CBufferGuards guards;
  guards.CreateBufferGuards();
  CBufferGuard* g = guards.GetCurrentBufferGuard();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->buffer1, nullptr);
  EXPECT_EQ(g->buffer2, nullptr);
  allocation_limit = blocks.size() + 1;  // room for one more
  g->CreateBuffers();
  EXPECT_NE(g->buffer1, nullptr);
  EXPECT_EQ(g->buffer2, nullptr);
  allocation_limit = SIZE_MAX;
  g->CreateBuffers();
  EXPECT_NE(g->buffer2, nullptr);
}

TEST(TileWalkContext, StartsCleared) {
  const contextinfo c;
  EXPECT_EQ(c.target, nullptr);
  EXPECT_EQ(c.selector, 0);
  EXPECT_EQ(c.rect, nullptr);
  EXPECT_EQ(c.state, nullptr);
  EXPECT_EQ(c.data, nullptr);
  EXPECT_FALSE(c.flag);
}
