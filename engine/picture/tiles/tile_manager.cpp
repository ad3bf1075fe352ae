/*
 * Hands out picture tiles from a fixed budget and takes them back when memory runs short.
 * `get_free_tile` picks the least recently touched unlocked tile, or makes a new one for a load
 * while the count is below `max_tiles`. Dirty pixels go to the swap store through `flush_tile` and
 * `write_tile`, and `read_tile` brings them back. Cells and tiles point at each other through
 * `resident_tile` and `owner_cell`, so detaching a tile must clear the cell's side too.
 * `init_tiles` has to run before anything can be swapped, because it allocates the slot table.
 */
#include "engine/picture/tiles/tile_manager.h"

#include <cstdint>
#include <cstring>
#include <new>

ITileManager* ITileManager::m_instance = nullptr;

// A fresh pool has a budget of 8 tiles and no slot table, so `write_tile` fails until `init_tiles`
// has run.
ITileManager* ITileManager::instance() {
  if (!m_instance) m_instance = new ITileManager();
  return m_instance;
}

void ITileManager::finalize() {
  delete m_instance;
  m_instance = nullptr;
}

// Deletes each listed record whatever its flags: dirty pixels are not written out, and locked
// tiles go too.
ITileManager::~ITileManager() {
  ITile* t = list_head;
  while (t) {
    // Read before the delete, since `t` is gone afterwards.
    ITile* next = t->list_next;
    // No cell may keep pointing at a record that goes away.
    if (t->owner_cell && t->owner_cell->resident_tile == t) t->owner_cell->resident_tile = nullptr;
    delete t;
    t = next;
  }
  list_head = list_tail = nullptr;
  delete[] swap_slot_table;
  swap_slot_table = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Budget

void ITileManager::SetupMaximumTiles() {
  constexpr UInt32 kMemoryEstimate = 134217728u;  // 128 MiB
  constexpr UInt32 kReservedForOthers = 52428800u;  // 50 MiB
  UInt32 estimate = kMemoryEstimate - kReservedForOthers;
  // With these constants the estimate is 81,788,928 bytes, so the 16 MiB floor takes hold only if
  // they change.
  if (estimate <= 16777215u) estimate = 16777216u;
  const UInt64 tiles = estimate / kTileAccountingBytes;
  UInt64 budget = tiles * static_cast<UInt32>(memory_percent) / 100u;
  if (budget > kMaxTiles) budget = kMaxTiles;
  if (budget < kMinTiles) budget = kMinTiles;
  max_tiles = static_cast<UInt32>(budget);
}

bool ITileManager::init_tiles() {
  SetupMaximumTiles();
  if (!swap_slot_table) {
    // Slot 0 is reserved, so a usable table needs at least two entries.
    if (swap_slot_count < 2) return false;
    // The trailing () sets each entry to null, which marks its slot as free. Later calls keep this
    // table even if `swap_slot_count` has changed.
    swap_slot_table = new (std::nothrow) ITileControl*[static_cast<size_t>(swap_slot_count)]();
    if (!swap_slot_table) return false;
    slot_table_size = swap_slot_count;
  }
  swap_slot_size = kTileBytes;
  return true;
}

bool ITileManager::init_tiles(UInt32 tile_budget) {
  const bool ok = init_tiles();
  // Set after the call above, which computes a budget of its own and would overwrite this one. It
  // applies even when the slot table could not be allocated.
  max_tiles = tile_budget < kMinTiles ? kMinTiles : tile_budget > kMaxTiles ? kMaxTiles : tile_budget;
  return ok;
}

UInt64 ITileManager::GetFreeMem() const {
  // Tested first because subtracting a larger `used_tiles` from `max_tiles` would wrap to a huge
  // unsigned number.
  if (used_tiles < 0 || static_cast<UInt32>(used_tiles) >= max_tiles) return 0;
  return UInt64{max_tiles - static_cast<UInt32>(used_tiles)} * kTileAccountingBytes;
}

// ---------------------------------------------------------------------------------------------------------
// Tile list

void ITileManager::unlink(ITile* tile) {
  // A tile without a predecessor is either the head or not listed at all; the comparison with
  // `list_head` keeps an unlisted tile from changing the list.
  if (tile->list_prev)
    tile->list_prev->list_next = tile->list_next;
  else if (list_head == tile)
    list_head = tile->list_next;
  if (tile->list_next)
    tile->list_next->list_prev = tile->list_prev;
  else if (list_tail == tile)
    list_tail = tile->list_prev;
  tile->list_prev = tile->list_next = nullptr;
}

void ITileManager::link_back(ITile* tile) {
  tile->list_next = nullptr;
  tile->list_prev = list_tail;
  if (list_tail)
    list_tail->list_next = tile;
  else
    list_head = tile;
  list_tail = tile;
}

void ITileManager::link_front(ITile* tile) {
  tile->list_prev = nullptr;
  tile->list_next = list_head;
  if (list_head)
    list_head->list_prev = tile;
  else
    list_tail = tile;
  list_head = tile;
}

void ITileManager::MoveToListBack(ITile* tile) {
  if (!tile) return;
  unlink(tile);
  link_back(tile);
}

void ITileManager::MoveToListFront(ITile* tile) {
  if (!tile) return;
  unlink(tile);
  link_front(tile);
}

// ---------------------------------------------------------------------------------------------------------
// Tiles

void ITileManager::keep_spare_block(UInt32* block) {
  if (!block) return;
  // The block's own first bytes hold the link to the next spare, so the chain needs no extra
  // memory. This overwrites pixels, so the caller must be done with them.
  std::memcpy(block, &spare_head, sizeof spare_head);
  spare_head = block;
  ++spare_blocks;
}

UInt32* ITileManager::take_spare_block() {
  UInt32* block = spare_head;
  if (!block) return nullptr;
  std::memcpy(&spare_head, block, sizeof spare_head);
  --spare_blocks;
  return block;
}

// Makes a tile without listing or counting it; `get_free_tile` does both.
ITile* ITileManager::AllocTile() {
  if (spare_head) {
    ITile* tile = new (std::nothrow) ITile(spare_head);
    if (!tile) return nullptr;
    // The block leaves the chain only once the record exists, so a failed allocation leaves the
    // chain intact.
    take_spare_block();
    return tile;
  }
  ITile* tile = new (std::nothrow) ITile();
  if (!tile) return nullptr;
  if (!tile->pixel_block) {
    delete tile;
    return nullptr;
  }
  return tile;
}

// Does not save pixels or lower `used_tiles`: `free_mem` gets a flushed tile first and adjusts the
// count afterwards.
void ITileManager::FreeTile(ITile* tile) {
  if (!tile) return;
  // A sole listed tile has no neighbours, so `list_head` is checked as well.
  if (tile->list_prev || tile->list_next || list_head == tile) unlink(tile);
  if (tile->owner_cell && tile->owner_cell->resident_tile == tile) tile->owner_cell->resident_tile = nullptr;
  keep_spare_block(tile->pixel_block);
  delete tile;
}

ITile* ITileManager::get_free_tile(gft_types kind, UInt32 value) {
  // The least recently touched unlocked tile, and the least recently touched one among those that are
  // clean, for when the first cannot be written back. Ties go to the tile nearer the front.
  ITile* best = nullptr;
  ITile* best_clean = nullptr;
  UInt64 best_stamp = UINT64_MAX;
  UInt64 clean_stamp = UINT64_MAX;
  for (ITile* t = list_head; t; t = t->list_next) {
    if (t->GetFlag(kTileLocked)) continue;
    if (kind == gft_constant && !(t->GetFlag(kTileConstantContent) && t->tile_constant == value)) continue;
    // With stamps 7 (clean), 3 (dirty) and 5 (clean), `best` ends at 3 and `best_clean` at 5; the
    // tile with 5 is used if the one with 3 cannot be written.
    if (t->lru_stamp < best_stamp) {
      best = t;
      best_stamp = t->lru_stamp;
    }
    if (!t->GetFlag(kTileDirty) && t->lru_stamp < clean_stamp) {
      best_clean = t;
      clean_stamp = t->lru_stamp;
    }
    // No stamp can be below 0, so the search can stop.
    if (best_stamp == 0) break;
  }

  // A load prefers an existing tile with stamp 0, then a new tile, and otherwise reuses the oldest
  // one. Other kinds skip this step, so releasing memory cannot grow the pool.
  if (kind == gft_load && (!best || best_stamp != 0) && static_cast<UInt32>(used_tiles) < max_tiles) {
    if (ITile* fresh = AllocTile()) {
      link_back(fresh);
      ++used_tiles;
      return fresh;
    }
  }
  if (!best) return nullptr;

  // `flush_tile` reports failure for a tile without a cell, so free tiles are not sent through it.
  if (!best->GetFlag(kTileFree) && !flush_tile(best, true)) {
    // The swap store could not keep it: take a clean tile instead, whose pixels are safe where they are.
    if (!best_clean || best_clean == best) return nullptr;
    best = best_clean;
    if (!best->GetFlag(kTileFree) && !flush_tile(best, true)) return nullptr;
  }
  // Ties in the search go to the front, so at the back this tile comes last among equal stamps.
  MoveToListBack(best);
  return best;
}

bool ITileManager::flush_tile(ITile* tile, bool detach) {
  if (!tile || !tile->owner_cell) return false;
  if (tile->GetFlag(kTileDirty)) {
    // A failed write returns before anything changes: the tile stays dirty and attached, and its
    // pixels are kept.
    if (!discarding && !write_tile(tile, tile->owner_cell)) return false;
    tile->ClearFlag(kTileDirty);
  }
  // Without `detach` the tile stays with its cell and is merely clean.
  if (detach) {
    if (tile->owner_cell->resident_tile == tile) tile->owner_cell->resident_tile = nullptr;
    tile->init_tile();
  }
  return true;
}

ITile* ITileManager::grab_tile() {
  ITile* tile = get_free_tile(gft_load, 0);
  // The lock keeps `get_free_tile` from choosing this tile again until it is unlocked.
  if (tile) tile->SetFlag(kTileLocked | kTileGrabbed);
  return tile;
}

// ---------------------------------------------------------------------------------------------------------
// Release and reservation

SInt32 ITileManager::free_mem(SInt32 bytes) {
  if (bytes < 0) return bytes;
  // Rounds up, so even a single byte costs a whole tile.
  UInt16 n = static_cast<UInt16>((static_cast<UInt64>(bytes) + kTileAccountingBytes - 1) / kTileAccountingBytes);
  SInt32 released = 0;
  // The last tile is kept whatever the request. The loop also ends early when no tile can be
  // taken, so the result may be less than asked.
  while (n > 0 && used_tiles > 1) {
    ITile* tile = get_free_tile(gft_release, 0);
    if (!tile) break;
    FreeTile(tile);
    --used_tiles;
    released += static_cast<SInt32>(kTileAccountingBytes);
    --n;
  }
  return released;
}

SInt32 ITileManager::discard_mem(SInt32 bytes) {
  // `flush_tile` reads this flag, so it must be reset before any ordinary flush, or dirty pixels
  // would be lost.
  discarding = true;
  const SInt32 released = free_mem(bytes);
  discarding = false;
  return released;
}

bool ITileManager::memory_prep(UInt64 bytes) {
  if (used_tiles == 0) return true;
  const UInt64 free = GetFreeMem();
  if (bytes <= free) return true;
  const UInt64 deficit = bytes - free;
  // The whole budget stays below 2^31 bytes: a larger shortfall can never be covered.
  if (deficit > static_cast<UInt64>(INT32_MAX)) return false;
  // A shortfall of two and a half tiles releases three, so the result can exceed the deficit.
  const SInt32 released = free_mem(static_cast<SInt32>(deficit));
  return static_cast<UInt64>(released) >= deficit;
}

void ITileManager::virtual_reserve_pages(SInt16 count) {
  SInt32 n = count;
  // Keep at least 8 of the existing tiles out of the reservation.
  if (static_cast<UInt32>(used_tiles - n) <= 7u) n = static_cast<SInt16>(used_tiles - 8);
  // Also the size of `taken` below.
  if (n > kMaxReservation) n = kMaxReservation;
  if (n <= 1) return;
  ITile* taken[kMaxReservation];
  int got = 0;
  for (SInt32 i = 0; i < n; ++i) {
    ITile* tile = get_free_tile(gft_load, 0);
    if (!tile) continue;
    tile->Lock();  // so that the next request yields a different tile
    taken[got++] = tile;
  }
  // Nothing stays locked on return; the tiles have only been made or emptied in advance.
  for (int i = 0; i < got; ++i) taken[i]->Unlock();
}

// ---------------------------------------------------------------------------------------------------------
// Swap store

SInt64 ITileManager::slot_of(const ITileControl* cell) const {
  if (!cell || !cell->GetFlag(kCellInSwap) || !swap_slot_table || swap_slot_size <= 0) return 0;
  const SInt64 address = cell->disk_address;
  if (address <= 0 || address % swap_slot_size != 0) return 0;
  const SInt64 slot = address / swap_slot_size;
  if (slot <= 0 || slot >= slot_table_size || swap_slot_table[slot] != cell) return 0;
  return slot;
}

bool ITileManager::write_tile(ITile* tile, ITileControl* cell) {
  if (!tile || !tile->pixel_block || !cell) return false;
  if (!swap_slot_table || swap_slot_size <= 0) {
    temp_file_overflow = 1;
    return false;
  }
  // A cell written back again keeps its slot.
  SInt64 slot = slot_of(cell);
  if (slot == 0) {
    for (SInt64 i = 0; i < slot_table_size - 1; ++i) {
      // Goes once round slots 1 to the last, starting at the hint: with 5 entries and a hint of 4
      // it tries 4, 1, 2, 3.
      const SInt64 candidate = 1 + (next_slot_hint - 1 + i) % (slot_table_size - 1);
      if (!swap_slot_table[candidate]) {
        slot = candidate;
        break;
      }
    }
    if (slot == 0) {
      temp_file_overflow = 1;
      return false;
    }
  }
  if (!swap_store.write(slot, tile->pixel_block, kTileBytes)) {
    temp_file_overflow = 1;
    return false;
  }
  // Recorded only after the write succeeded, so a failed write claims no new slot.
  swap_slot_table[slot] = cell;
  next_slot_hint = slot + 1 < slot_table_size ? slot + 1 : 1;
  cell->cell_flags |= kCellInSwap;
  cell->disk_address = slot * swap_slot_size;
  return true;
}

bool ITileManager::read_tile(ITile* tile, SInt64 address) {
  if (!tile || !tile->pixel_block || !swap_slot_table || swap_slot_size <= 0) return false;
  if (address <= 0 || address % swap_slot_size != 0) return false;
  const SInt64 slot = address / swap_slot_size;
  if (slot >= slot_table_size || !swap_slot_table[slot]) return false;
  // A slot holds the pixels of one cell only.
  if (tile->owner_cell && swap_slot_table[slot] != tile->owner_cell) return false;
  return swap_store.read(slot, tile->pixel_block, kTileBytes);
}

void ITileManager::free_tile_in_temp_file(ITileControl* cell) {
  if (!cell || !cell->GetFlag(kCellInSwap)) return;
  cell->ClearFlag(kCellInSwap);
  if (swap_slot_size > 0 && swap_slot_table) {
    const SInt64 slot = cell->disk_address / swap_slot_size;
    // The entry is cleared only while it names this cell, so another cell's slot is not released.
    if (slot > 0 && slot < slot_table_size && swap_slot_table[slot] == cell) swap_slot_table[slot] = nullptr;
  }
  cell->disk_address = 0;
}
