#include "engine/picture/tiles/tile.h"

#include "engine/core/app_callbacks.h"

UInt64 ITile::LRU = 1;

ITile::ITile() {
  init_tile();
  // Every tile handed out is filled with its cell's constant or read from the swap store first, so its
  // pixels need no zero fill.
  AllocateMemoryFromAppProc allocate =
      dozovAllocateUnclearedMemoryFromApp ? dozovAllocateUnclearedMemoryFromApp : dozovAllocateMemoryFromApp;
  if (allocate) pixel_block = static_cast<UInt32*>(allocate(kTileBytes));
}

ITile::ITile(UInt32* block) : pixel_block(block) { init_tile(); }

ITile::~ITile() = default;

void ITile::init_tile() {
  owner_cell = nullptr;
  tile_flags = kTileFree;
  lru_stamp = 0;
  owner_database = nullptr;
  tile_rect = Rect{};
  lock_count = 0;
}

void ITile::Unlock() {
  if (lock_count > 1) {
    --lock_count;
    return;
  }
  lock_count = 0;
  // A grabbed tile belongs to its caller for good and stays out of reuse.
  if (!(tile_flags & kTileGrabbed)) tile_flags &= ~kTileLocked;
}
