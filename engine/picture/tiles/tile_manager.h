// The process-wide tile pool: a budget of 240 x 240 tiles shared by every raster, least-recently-touched
// reuse, and a private swap store that keeps the pixels of dirty tiles taken back from their cells.
//
// The application frees the blocks it hands out only after the engine's clean-up, so the pool keeps the
// block of every tile it releases and gives it to the next tile it makes: however often tiles are released
// and made again during a painting (every `memory_prep` short of room releases some), the pool never holds
// more blocks than the most tiles it had at once, which the budget bounds.
#pragma once

#include "engine/foundation/types.h"
#include "engine/picture/tiles/swap_store.h"
#include "engine/picture/tiles/tile.h"

// Kinds of tile request.
enum gft_types : SInt16 {
  gft_load = 0,      // a tile for a load or a reservation; a new one while below the budget
  gft_release = 1,   // an existing tile to release
  gft_constant = 3,  // an existing tile that already holds the requested constant
};

class ITileManager {
 public:
  // Creates the pool with its default values on the first call.
  static ITileManager* instance();
  // Destroys the pool: its tiles are taken from their cells and their records destroyed (the blocks stay
  // with the application), the swap store is closed. The next `instance` starts a new pool.
  static void finalize();

  ITileManager(const ITileManager&) = delete;
  ITileManager& operator=(const ITileManager&) = delete;

  // Fixes the budget and sets up the swap store; false when its slot table cannot be had.
  bool init_tiles();
  // The same with the budget given in tiles (kept within 8 and 9,319), for tools and tests.
  bool init_tiles(UInt32 tile_budget);
  void SetupMaximumTiles();

  UInt64 GetTotalMemForApp() const { return UInt64{max_tiles} * kTileAccountingBytes; }
  UInt64 GetFreeMem() const;
  UInt32 GetDesiredFreeMem() const { return desired_free_mem; }
  bool GetTempFileOverflow() const { return temp_file_overflow != 0; }
  void cleanupTiles() {}

  ITile* AllocTile();
  ITile* get_free_tile(gft_types kind, UInt32 value);
  bool flush_tile(ITile* tile, bool detach);
  void FreeTile(ITile* tile);
  void MoveToListBack(ITile* tile);
  void MoveToListFront(ITile* tile);

  SInt32 free_mem(SInt32 bytes);
  // free_mem for the engine's clean-up, which closes every document next: the pixels of the tiles it
  // releases are never read again, so dirty ones are dropped instead of written to the swap store.
  SInt32 discard_mem(SInt32 bytes);
  bool memory_prep(UInt64 bytes);
  void virtual_reserve_pages(SInt16 count);
  ITile* grab_tile();

  bool write_tile(ITile* tile, ITileControl* cell);
  bool read_tile(ITile* tile, SInt64 address);
  void free_tile_in_temp_file(ITileControl* cell);

  // First tile of the list (the next one is `list_next`), for inspection.
  ITile* first_tile() const { return list_head; }
  // Blocks of released tiles waiting for the next new tile.
  UInt32 spare_block_count() const { return spare_blocks; }

  static ITileManager* m_instance;

  static constexpr UInt32 kMinTiles = 8;
  static constexpr UInt32 kMaxTiles = 9319;  // the largest count whose bytes stay below 2^31
  static constexpr SInt32 kMaxReservation = 136;

  UInt32 max_tiles = kMinTiles;
  SInt32 used_tiles = 0;
  SInt32 memory_percent = 75;
  UInt8 temp_file_overflow = 0;
  UInt32 desired_free_mem = 5000000;
  ITile* list_head = nullptr;
  ITile* list_tail = nullptr;
  SInt64 swap_slot_count = 2000;  // taken when init_tiles allocates the slot table
  // One entry a slot: the cell whose pixels the slot holds, null when the slot is free. Slot 0 is never
  // used (address 0 means none).
  ITileControl** swap_slot_table = nullptr;
  SInt64 swap_slot_size = 0;

 private:
  ITileManager() = default;
  ~ITileManager();

  void unlink(ITile* tile);
  void link_back(ITile* tile);
  void link_front(ITile* tile);
  SInt64 slot_of(const ITileControl* cell) const;
  void keep_spare_block(UInt32* block);
  UInt32* take_spare_block();

  TileSwapStore swap_store;
  SInt64 slot_table_size = 0;  // entries of swap_slot_table
  SInt64 next_slot_hint = 1;
  bool discarding = false;  // while discard_mem runs: flushing drops dirty pixels
  // Blocks of released tiles, chained through their first bytes (a spare block's pixels mean nothing).
  UInt32* spare_head = nullptr;
  UInt32 spare_blocks = 0;
};
