// A fresh tile pool for each test, with a stand-in for the application's allocation service.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/app_callbacks.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/tiles/tile_manager.h"

class TilePoolTest : public ::testing::Test {
 protected:
  // Blocks handed out by the stand-in; it refuses once `allocation_limit` blocks were given, and any block
  // larger than `largest_block` bytes.
  static inline std::vector<void*> blocks;
  static inline size_t allocation_limit = SIZE_MAX;
  static inline size_t largest_block = SIZE_MAX;

  static void* Allocate(SInt32 size) {
    if (blocks.size() >= allocation_limit || static_cast<size_t>(size) > largest_block) return nullptr;
    void* p = std::calloc(1, static_cast<size_t>(size));
    if (p) blocks.push_back(p);
    return p;
  }

  // 0 keeps the computed budget.
  explicit TilePoolTest(UInt32 budget = 0) : budget_(budget) {}

  void SetUp() override {
    ITileManager::finalize();
    allocation_limit = SIZE_MAX;
    largest_block = SIZE_MAX;
    dozovAllocateMemoryFromApp = &Allocate;
    pool = ITileManager::instance();
    ASSERT_TRUE(budget_ ? pool->init_tiles(budget_) : pool->init_tiles());
  }

  void TearDown() override {
    ITileManager::finalize();
    for (void* p : blocks) std::free(p);
    blocks.clear();
    dozovAllocateMemoryFromApp = nullptr;
    dozovAllocateUnclearedMemoryFromApp = nullptr;
  }

  struct DatabaseDeleter {
    void operator()(IPictureDatabase* db) const { delete db; }
  };
  using Database = std::unique_ptr<IPictureDatabase, DatabaseDeleter>;

  static Database MakeDatabase(int width, int height, UInt32 fill, tile_data_type kind = tile_data_pixels) {
    Database db(new IPictureDatabase());
    EXPECT_TRUE(db->new_database(static_cast<SInt16>(width), static_cast<SInt16>(height), fill, kind, 0, 0));
    return db;
  }

  int CountTiles(UInt32 flag) const {
    int n = 0;
    for (ITile* t = pool->first_tile(); t; t = t->list_next)
      if (t->GetFlag(flag)) ++n;
    return n;
  }

  int ListLength() const {
    int n = 0;
    for (ITile* t = pool->first_tile(); t; t = t->list_next) ++n;
    return n;
  }

  ITileManager* pool = nullptr;

 private:
  UInt32 budget_;
};

// The same with the pool forced down to 8 tiles.
class SmallPoolTest : public TilePoolTest {
 protected:
  SmallPoolTest() : TilePoolTest(8) {}
};

// A pixel pattern that differs between neighbours, rows and tiles.
inline UInt32 Pattern(int y, int x) {
  UInt32 v = static_cast<UInt32>(y) * 2654435761u ^ static_cast<UInt32>(x) * 40503u;
  return v ^ (v >> 13);
}
