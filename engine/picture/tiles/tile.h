// Tiles of the pixel store: the pool tile `ITile` and the grid cell `ITileControl`.
//
// Every raster is a grid of 240 x 240 cells. A cell is either constant (one value for its whole area, no
// memory) or has its pixels in a pool tile, or in the swap store while no tile holds it.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class ITileControl;
class IPictureDatabase;

// Geometry of a tile block. A pixel word is 0xMMRRGGBB: mask byte (255 = uncovered), red, green, blue.
inline constexpr int kTileSize = 240;                            // pixels per side
inline constexpr int kTileWords = kTileSize * kTileSize;         // 57,600 pixel words
inline constexpr int kTileBytes = kTileWords * 4;                // 230,400 bytes
inline constexpr int kTileRowBytes = kTileSize * 4;              // 960 bytes: row stride, and mask bytes per row
inline constexpr UInt64 kTileAccountingBytes = kTileBytes + 32;  // block plus record, as the budget counts it

// The pixel rectangle of the cell at tile row `row`, tile column `column`.
inline Rect tile_area(int row, int column) {
  return Rect{static_cast<SInt16>(row * kTileSize), static_cast<SInt16>(column * kTileSize),
              static_cast<SInt16>(row * kTileSize + kTileSize), static_cast<SInt16>(column * kTileSize + kTileSize)};
}

// Flags of a tile.
inline constexpr UInt32 kTileFree = 0x1;          // holds nothing
inline constexpr UInt32 kTileLocked = 0x4;        // never chosen for reuse
inline constexpr UInt32 kTileDirty = 0x8;         // differs from what the swap store holds for its cell
inline constexpr UInt32 kTileGrabbed = 0x40;      // a scratch tile handed out whole
inline constexpr UInt32 kTileConstantContent = 0x8000;  // every word equals tile_constant

// Flags of a cell.
inline constexpr UInt32 kCellConstant = 0x8000;   // reads as cell_constant, no content of its own
inline constexpr UInt32 kCellInSwap = 0x10000;    // pixels held by the swap store at disk_address

class ITile {
 public:
  ITile();   // init_tile, then a block from the application's allocation service
  // init_tile, with a block the application handed out before (one a released tile gave up).
  explicit ITile(UInt32* block);
  ~ITile();  // the block stays with the application
  ITile(const ITile&) = delete;
  ITile& operator=(const ITile&) = delete;

  void init_tile();

  bool GetFlag(UInt32 mask) const { return (tile_flags & mask) != 0; }
  void SetFlag(UInt32 mask) { tile_flags |= mask; }
  void ClearFlag(UInt32 mask) {
    tile_flags &= ~mask;
    if (mask & kTileLocked) lock_count = 0;
  }
  void SetFlags(UInt32 word) {
    tile_flags = word;
    if (!(word & kTileLocked)) lock_count = 0;
  }

  // Locks nest: an unlock gives back only its own lock, so a lock taken by another holder (an iterator,
  // a tile walk) stays in force until that holder unlocks too.
  void Lock() {
    tile_flags |= kTileLocked;
    ++lock_count;
  }
  void RLock() { Lock(); }
  void Unlock();
  void RUnlock() { Unlock(); }

  void UpdateLRUTime() { lru_stamp = LRU++; }
  // `times` touches in a row (one or more): the stamp and the counter as that many UpdateLRUTime calls leave them.
  void UpdateLRUTime(UInt64 times) {
    LRU += times;
    lru_stamp = LRU - 1;
  }
  UInt64 GetLRU() const { return lru_stamp; }
  UInt32 GetConstValue() const { return tile_constant; }
  void SetConstantValue(UInt32 v) { tile_constant = v; }
  void SetRect(const Rect& r) { tile_rect = r; }
  void SetPdb(IPictureDatabase* db) { owner_database = db; }
  ITileControl* GetControl() const { return owner_cell; }
  void SetControl(ITileControl* cell) { owner_cell = cell; }
  UInt32* RGetData() const { return pixel_block; }
  UInt32* GetData() const { return pixel_block; }

  // The touch counter: 64 bits wide, so it never wraps within the life of a process and the
  // least-recently-touched order holds however long the engine runs.
  static UInt64 LRU;

  ITileControl* owner_cell = nullptr;
  UInt32 tile_flags = kTileFree;
  UInt64 lru_stamp = 0;
  IPictureDatabase* owner_database = nullptr;
  Rect tile_rect{};  // the tile's area in its raster, pixel coordinates
  UInt32 tile_constant = 0;
  UInt32* pixel_block = nullptr;
  UInt32 lock_count = 0;

  // Links of the pool's tile list, kept by ITileManager.
  ITile* list_prev = nullptr;
  ITile* list_next = nullptr;
};

class ITileControl {
 public:
  ITileControl() = default;

  ITile* RGetTile() const { return resident_tile; }
  ITile* GetTile() const { return resident_tile; }
  void RSetTile(ITile* tile) { resident_tile = tile; }

  bool GetFlag(UInt32 mask) const { return (cell_flags & mask) != 0; }
  void ClearFlag(UInt32 mask) { cell_flags &= ~mask; }
  void SetFlags(UInt32 word) { cell_flags = word; }
  bool RIsConstant() const { return (cell_flags & kCellConstant) != 0; }
  bool IsConstant() const { return RIsConstant(); }
  UInt32 GetConstValue() const { return cell_constant; }
  void SetConstantValue(UInt32 v) { cell_constant = v; }
  SInt64 GetDiskAddr() const { return disk_address; }
  void SetDiskAddr(SInt64 a) { disk_address = a; }

  // The cell gets content of its own: it stops being constant, and its tile stops holding a constant
  // and becomes dirty.
  void DirtyTile(ITile* tile) {
    cell_flags &= ~kCellConstant;
    if (tile) {
      tile->ClearFlag(kTileConstantContent);
      tile->SetFlag(kTileDirty);
    }
  }

  ITile* resident_tile = nullptr;
  UInt32 cell_flags = 0;
  UInt32 cell_constant = 0;
  SInt64 disk_address = 0;
};

// Hand the tile back unchanged: they pin nothing (pinning is ITile::Lock and ITile::Unlock).
inline ITile* LockTile(ITile* tile) { return tile; }
inline ITile* UnlockTile(ITile* tile) { return tile; }
