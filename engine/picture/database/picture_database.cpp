#include "engine/picture/database/picture_database.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/toolbox/rounding.h"
#include "engine/foundation/toolbox/word_fill.h"
#include "engine/picture/tiles/tile_manager.h"

namespace {

constexpr SInt16 kAlertOutOfMemory = 11;

void fill_words(UInt32* p, int n, UInt32 v) { longfilllong(p, n, static_cast<SInt32>(v)); }

// Byte k (0..3) of a word, as the byte view of a tile block lays it out (little-endian words).
UInt8 byte_of(UInt32 word, int k) { return static_cast<UInt8>(word >> (8 * (k & 3))); }

// Byte of the fill or a constant at byte column x, also for x left of the grid.
UInt8 byte_at(UInt32 word, int x) { return byte_of(word, ((x % 4) + 4) % 4); }

UInt8* bytes_of(ITile* tile) { return reinterpret_cast<UInt8*>(tile->GetData()); }

ITileManager* pool() { return ITileManager::instance(); }

// The cell's tile when it is in the pool, marked as just used (and dirty for a write); null otherwise.
ITile* resident_tile(ITileControl* cell, bool write) {
  ITile* tile = cell->resident_tile;
  if (tile) {
    tile->UpdateLRUTime();
    if (write) cell->DirtyTile(tile);
  }
  return tile;
}

// Part of a request of `count` units from `x` that lies inside [0, limit): [lo, hi) relative to x.
struct Clip {
  int lo;
  int hi;
  bool whole;  // the request lies wholly inside
};

Clip clip_span(int x, int count, int limit) {
  const int lo = std::clamp(-x, 0, count);
  const int hi = std::clamp(limit - x, lo, count);
  return {lo, hi, lo == 0 && hi == count};
}

// Clips a read of count words from x like clip_span and fills the words of buffer outside the grid.
Clip clip_and_fill_outside(UInt32* buffer, int x, int count, int limit, UInt32 fill) {
  const Clip clip = clip_span(x, count, limit);
  fill_words(buffer, clip.lo, fill);
  fill_words(buffer + clip.hi, count - clip.hi, fill);
  return clip;
}

// The stretch of a run that falls in one tile: the tile's index along the run, where the stretch starts
// inside the tile, its length, and where it starts within the run.
struct TileSpan {
  int tile;
  int start;
  int len;
  int offset;
};

// Walks a run of count units (count > 0) from unit first (>= 0), unit units to a tile, handing each
// tile's stretch to fn in order. The lengths are worked out from both ends of the run: bounding them by
// the tile width instead lets the compiler inline the row copies as slower string moves.
template <class Fn>
void for_each_tile_span(int first, int count, int unit, Fn fn) {
  const int last = first + count - 1;
  int offset = 0;
  for (int tile = first / unit; tile <= last / unit; ++tile) {
    const int start = tile == first / unit ? first % unit : 0;
    const int end = tile == last / unit ? last % unit : unit - 1;
    const int len = end - start + 1;
    fn(TileSpan{tile, start, len, offset});
    offset += len;
  }
}

// Asks the pool for room for the tiles a walk over n cells (stride cells apart from `cell`) will load.
// Only cells that will be loaded count: constant cells are answered from their constant. A walk within
// one tile needs no room set aside.
void reserve_cells(const ITileControl* cell, int n, int stride) {
  if (n <= 1) return;
  int missing = 0;
  for (int i = 0; i < n; ++i) {
    const ITileControl& c = cell[i * stride];
    if (!c.resident_tile && !c.IsConstant()) ++missing;
  }
  if (missing > 0) pool()->virtual_reserve_pages(static_cast<SInt16>(missing));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Life of a database

IPictureDatabase::~IPictureDatabase() { release_grid(); }

void IPictureDatabase::release_grid() {
  if (!cell_grid) return;
  free_database();
  delete[] cell_grid;
  cell_grid = nullptr;
}

bool IPictureDatabase::new_database(SInt16 width, SInt16 height, UInt32 fill, tile_data_type kind, double min,
                                    double max) {
  release_grid();
  is_valid = false;
  data_kind = kind;
  tile_columns = static_cast<SInt16>(std::max(0, (width + kTileSize - 1) / kTileSize));
  tile_rows = static_cast<SInt16>(std::max(0, (height + kTileSize - 1) / kTileSize));
  fill_value = fill;
  if (Kd_Equal(min, 0.0) && Kd_Equal(max, 0.0)) {
    if (kind == tile_data_depth) {
      min = -2147483647.0;
      max = 2147483647.0;
    } else if (kind == tile_data_ink) {
      min = -3.4028234663852886e38;
      max = 3.4028234663852886e38;
    }
  }
  value_min = min;
  value_max = max;
  cell_grid = new (std::nothrow) ITileControl[static_cast<size_t>(tile_columns) * tile_rows];
  if (!cell_grid) return false;
  init_database();
  is_valid = true;
  return true;
}

bool IPictureDatabase::new_database(SInt16 width, SInt16 height, const IPictureDatabase& model) {
  return new_database(width, height, model.fill_value, model.data_kind, model.value_min, model.value_max);
}

void IPictureDatabase::init_database() {
  if (!cell_grid) return;
  const int cells = tile_columns * tile_rows;
  for (int i = 0; i < cells; ++i) {
    cell_grid[i].cell_flags = kCellConstant;
    cell_grid[i].cell_constant = fill_value;
  }
}

void IPictureDatabase::free_database() {
  if (!cell_grid) return;
  const int cells = tile_columns * tile_rows;
  ITileManager* manager = pool();
  for (int i = 0; i < cells; ++i) {
    if (ITile* tile = cell_grid[i].resident_tile) {
      // The raster is being cleared: its pixels are dropped, the tile is free for the next load.
      tile->init_tile();
      manager->MoveToListFront(tile);
      cell_grid[i].resident_tile = nullptr;
    }
  }
  for (int i = 0; i < cells; ++i) manager->free_tile_in_temp_file(&cell_grid[i]);
  init_database();
}

void IPictureDatabase::dispose_database() {
  if (!is_valid) return;
  release_grid();
  is_valid = false;
  delete this;
}

bool IPictureDatabase::FindDatabaseTileBounds(SInt32& top, SInt32& left, SInt32& bottom, SInt32& right,
                                              SInt32 mask) {
  const UInt32 m = static_cast<UInt32>(mask);
  auto painted = [&](int column, int row) {
    const ITileControl* cell = cell_at(column, row);
    return !cell->IsConstant() || (cell->cell_constant & m) != (fill_value & m);
  };
  auto row_painted = [&](int row) {
    for (int c = 0; c < tile_columns; ++c)
      if (painted(c, row)) return true;
    return false;
  };
  top = tile_rows;
  if (!cell_grid) return false;
  for (int r = 0; r < tile_rows; ++r)
    if (row_painted(r)) {
      top = r;
      break;
    }
  if (top == tile_rows) return false;
  for (int r = tile_rows - 1; r >= top; --r)
    if (row_painted(r)) {
      bottom = r;
      break;
    }
  auto column_painted = [&](int column) {
    for (int r = top; r <= bottom; ++r)
      if (painted(column, r)) return true;
    return false;
  };
  for (int c = 0; c < tile_columns; ++c)
    if (column_painted(c)) {
      left = c;
      break;
    }
  for (int c = tile_columns - 1; c >= 0; --c)
    if (column_painted(c)) {
      right = c;
      break;
    }
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Tiles

ITile* IPictureDatabase::GetTileOPMSafe(ITileControl* cell, gft_types kind, UInt32 value) {
  ITile* tile = pool()->get_free_tile(kind, value);
  cell->resident_tile = tile;
  return tile;
}

ITile* IPictureDatabase::load_tile(SInt16 column, SInt16 row, bool write, bool /*no_fill*/) {
  if (!is_valid || !cell_grid || column < 0 || row < 0 || column >= tile_columns || row >= tile_rows)
    return nullptr;
  ITileControl* cell = cell_at(column, row);
  if (ITile* tile = resident_tile(cell, write)) return tile;

  const bool constant = cell->IsConstant();
  ITile* tile = nullptr;
  UInt32 flags = 0;
  if (constant && !write) {
    // A tile that already holds this constant moves over without being refilled.
    tile = GetTileOPMSafe(cell, gft_constant, cell->cell_constant);
    if (tile) flags = kTileConstantContent;
  }
  if (!tile) {
    tile = GetTileOPMSafe(cell, gft_load, 0);
    if (!tile) {
      stop_alert(kAlertOutOfMemory);
      return nullptr;
    }
    if (constant) {
      fill_words(tile->GetData(), kTileWords, cell->cell_constant);
      flags = write ? 0 : kTileConstantContent;
    }
  }

  tile->SetControl(cell);
  tile->SetConstantValue(cell->cell_constant);
  tile->SetFlags(flags);
  tile->SetPdb(this);
  tile->UpdateLRUTime();
  tile->SetRect(tile_area(row, column));
  cell->resident_tile = tile;

  if (!constant && !pool()->read_tile(tile, cell->disk_address)) {
    // The cell's pixels cannot be had: give the tile back rather than show wrong pixels.
    tile->init_tile();
    cell->resident_tile = nullptr;
    stop_alert(kAlertOutOfMemory);
    return nullptr;
  }
  if (write) cell->DirtyTile(tile);
  return tile;
}

ITile* IPictureDatabase::GetLoadTile(SInt16 row, SInt16 column, bool write, ITile* keep) {
  if (!is_valid || !cell_grid || column < 0 || row < 0 || column >= tile_columns || row >= tile_rows)
    return nullptr;
  if (ITile* tile = resident_tile(cell_at(column, row), write)) return tile;
  // Keep the caller's tile out of reuse during the load; its own lock state comes back afterwards.
  if (keep) keep->Lock();
  ITile* tile = load_tile(column, row, write, false);
  if (keep) keep->Unlock();
  return tile;
}

ITile* IPictureDatabase::tile_for_read(int column, int row) {
  if (ITile* tile = resident_tile(cell_at(column, row), false)) return tile;
  return load_tile(static_cast<SInt16>(column), static_cast<SInt16>(row), false, false);
}

ITile* IPictureDatabase::tile_for_write(int column, int row) {
  if (ITile* tile = resident_tile(cell_at(column, row), true)) return tile;
  return load_tile(static_cast<SInt16>(column), static_cast<SInt16>(row), true, false);
}

void IPictureDatabase::reserve_for_row(int tile_row, int first_column, int last_column) {
  reserve_cells(cell_at(first_column, tile_row), last_column - first_column + 1, 1);
}

void IPictureDatabase::reserve_for_column(int tile_column, int first_row, int last_row) {
  reserve_cells(cell_at(tile_column, first_row), last_row - first_row + 1, tile_columns);
}

int IPictureDatabase::row_extent(int y, int per_tile) const {
  const bool inside = is_valid && cell_grid && y >= 0 && y < tile_rows * kTileSize;
  return inside ? tile_columns * per_tile : 0;
}

int IPictureDatabase::column_extent(int x) const {
  const bool inside = is_valid && cell_grid && x >= 0 && x < tile_columns * kTileSize;
  return inside ? tile_rows * kTileSize : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Pixels

UInt32 IPictureDatabase::GetPixel(SInt16 y, SInt16 x) {
  if (!is_valid || !cell_grid || y < 0 || x < 0 || y >= tile_rows * kTileSize || x >= tile_columns * kTileSize)
    return fill_value;
  const ITileControl* cell = cell_at(x / kTileSize, y / kTileSize);
  if (cell->IsConstant()) return cell->cell_constant;
  ITile* tile = tile_for_read(x / kTileSize, y / kTileSize);
  if (!tile) return fill_value;
  return tile->GetData()[(y % kTileSize) * kTileSize + x % kTileSize];
}

UInt32 IPictureDatabase::GetMaskPixel(SInt16 y, SInt16 x) {
  if (!is_valid || !cell_grid || y < 0 || x < 0 || y >= tile_rows * kTileSize ||
      x >= tile_columns * kTileRowBytes)
    return UInt32{byte_at(fill_value, x)} << 24;
  const int column = x / kTileRowBytes;
  const ITileControl* cell = cell_at(column, y / kTileSize);
  if (cell->IsConstant()) return UInt32{byte_at(cell->cell_constant, x % kTileRowBytes)} << 24;
  ITile* tile = tile_for_read(column, y / kTileSize);
  if (!tile) return UInt32{byte_at(fill_value, x)} << 24;
  return UInt32{bytes_of(tile)[(y % kTileSize) * kTileRowBytes + x % kTileRowBytes]} << 24;
}

// ---------------------------------------------------------------------------------------------------------
// Rows of words

// Reads count words of row y from x into buffer; the span lies inside the grid.
bool IPictureDatabase::read_words(int y, int x, int count, UInt32* buffer) {
  const int tile_row = y / kTileSize;
  const int in_row = y % kTileSize;
  bool ok = true;
  for_each_tile_span(x, count, kTileSize, [&](TileSpan span) {
    UInt32* out = buffer + span.offset;
    const ITileControl* cell = cell_at(span.tile, tile_row);
    // After a tile that could not be had the rest of the row is not tried: the failed load has alerted
    // once, and the reader abandons the row.
    if (!ok) {
      fill_words(out, span.len, fill_value);
    } else if (cell->IsConstant()) {
      fill_words(out, span.len, cell->cell_constant);
    } else if (ITile* tile = tile_for_read(span.tile, tile_row)) {
      std::memcpy(out, tile->GetData() + in_row * kTileSize + span.start, sizeof(UInt32) * span.len);
    } else {
      fill_words(out, span.len, fill_value);
      ok = false;
    }
  });
  return ok;
}

// Writes count words of buffer into row y from x through store(destination, source); inside the grid.
template <class Store>
bool IPictureDatabase::write_words(int y, int x, int count, const UInt32* buffer, Store store) {
  const int tile_row = y / kTileSize;
  const int in_row = y % kTileSize;
  bool ok = true;
  for_each_tile_span(x, count, kTileSize, [&](TileSpan span) {
    // After a tile that could not be had the rest of the row is not tried (one alert, not one per tile).
    if (!ok) return;
    if (ITile* tile = tile_for_write(span.tile, tile_row)) {
      UInt32* dst = tile->GetData() + in_row * kTileSize + span.start;
      const UInt32* src = buffer + span.offset;
      for (int i = 0; i < span.len; ++i) store(dst[i], src[i]);
    } else {
      ok = false;
    }
  });
  return ok;
}

bool IPictureDatabase::pb_get(SInt16 y, SInt16 x, SInt16 count, UInt32* buffer) {
  if (!buffer || count < 0) return false;
  if (count == 0) return true;
  const Clip clip = clip_and_fill_outside(buffer, x, count, row_extent(y, kTileSize), fill_value);
  if (clip.hi <= clip.lo) return false;
  const int first = x + clip.lo;
  const int last = x + clip.hi - 1;
  reserve_for_row(y / kTileSize, first / kTileSize, last / kTileSize);
  return read_words(y, first, clip.hi - clip.lo, buffer + clip.lo) && clip.whole;
}

bool IPictureDatabase::pb_get_extended(SInt16 y, SInt16 x, SInt16 count, UInt32* buffer) {
  if (!buffer || count < 0) return false;
  if (count == 0) return true;
  const Clip clip = clip_and_fill_outside(buffer, x, count, row_extent(y, kTileSize), fill_value);
  if (clip.hi <= clip.lo) return is_valid;
  return read_words(y, x + clip.lo, clip.hi - clip.lo, buffer + clip.lo);
}

bool IPictureDatabase::pb_put(SInt16 y, SInt16 x, SInt16 count, const UInt32* buffer) {
  if (!is_valid || !cell_grid || !buffer || y < 0 || y >= tile_rows * kTileSize || x < 0 || count < 0 ||
      x + count > tile_columns * kTileSize)
    return false;
  if (count == 0) return true;
  return write_words(y, x, count, buffer, [](UInt32& dst, UInt32 src) { dst = src; });
}

bool IPictureDatabase::pb_put_nomask(SInt16 y, SInt16 x, SInt16 count, const UInt32* buffer) {
  if (!buffer || count < 0) return false;
  if (count == 0) return true;
  const Clip clip = clip_span(x, count, row_extent(y, kTileSize));
  if (clip.hi <= clip.lo) return false;
  const bool ok = write_words(y, x + clip.lo, clip.hi - clip.lo, buffer + clip.lo, [](UInt32& dst, UInt32 src) {
    dst = (dst & 0xFF000000u) | (src & 0x00FFFFFFu);
  });
  return ok && clip.whole;
}

// ---------------------------------------------------------------------------------------------------------
// Columns

bool IPictureDatabase::pb_get_column(SInt16 y, SInt16 x, SInt16 count, UInt32* buffer) {
  if (!buffer || count < 0) return false;
  if (count == 0) return true;
  const Clip clip = clip_and_fill_outside(buffer, y, count, column_extent(x), fill_value);
  if (clip.hi <= clip.lo) return false;
  const int tile_column = x / kTileSize;
  const int in_column = x % kTileSize;
  const int first = y + clip.lo;
  const int last = y + clip.hi - 1;
  reserve_for_column(tile_column, first / kTileSize, last / kTileSize);
  bool ok = clip.whole;
  for_each_tile_span(first, clip.hi - clip.lo, kTileSize, [&](TileSpan span) {
    UInt32* out = buffer + clip.lo + span.offset;
    const ITileControl* cell = cell_at(tile_column, span.tile);
    if (cell->IsConstant()) {
      fill_words(out, span.len, cell->cell_constant);
    } else if (ITile* tile = tile_for_read(tile_column, span.tile)) {
      const UInt32* src = tile->GetData() + span.start * kTileSize + in_column;
      for (int i = 0; i < span.len; ++i) out[i] = src[i * kTileSize];
    } else {
      fill_words(out, span.len, fill_value);
      ok = false;
    }
  });
  return ok;
}

bool IPictureDatabase::pb_put_column(SInt16 y, SInt16 x, SInt16 count, const UInt32* buffer) {
  if (!buffer || count < 0) return false;
  if (count == 0) return true;
  const Clip clip = clip_span(y, count, column_extent(x));
  if (clip.hi <= clip.lo) return false;
  const int tile_column = x / kTileSize;
  const int in_column = x % kTileSize;
  bool ok = clip.whole;
  for_each_tile_span(y + clip.lo, clip.hi - clip.lo, kTileSize, [&](TileSpan span) {
    if (ITile* tile = tile_for_write(tile_column, span.tile)) {
      UInt32* dst = tile->GetData() + span.start * kTileSize + in_column;
      const UInt32* src = buffer + clip.lo + span.offset;
      for (int i = 0; i < span.len; ++i) dst[i * kTileSize] = src[i];
    } else {
      ok = false;
    }
  });
  return ok;
}

// ---------------------------------------------------------------------------------------------------------
// Mask bytes

// Reads count bytes (count > 0) of row y from byte column x, handing each to deliver(index, byte); the
// bytes outside the grid read as the fill value's. True when every byte came from inside the grid.
template <class Deliver>
bool IPictureDatabase::read_bytes(int y, int x, int count, Deliver deliver) {
  const Clip clip = clip_span(x, count, row_extent(y, kTileRowBytes));
  for (int i = 0; i < clip.lo; ++i) deliver(i, byte_at(fill_value, x + i));
  for (int i = clip.hi; i < count; ++i) deliver(i, byte_at(fill_value, x + i));
  if (clip.hi <= clip.lo) return false;
  const int first = x + clip.lo;
  const int last = x + clip.hi - 1;
  const int tile_row = y / kTileSize;
  const int in_row = y % kTileSize;
  reserve_for_row(tile_row, first / kTileRowBytes, last / kTileRowBytes);
  bool ok = clip.whole;
  for_each_tile_span(first, clip.hi - clip.lo, kTileRowBytes, [&](TileSpan span) {
    const int offset = clip.lo + span.offset, start = span.start, len = span.len;
    const ITileControl* cell = cell_at(span.tile, tile_row);
    if (cell->IsConstant()) {
      // The bytes a tile filled with the constant would hold.
      for (int i = 0; i < len; ++i) deliver(offset + i, byte_at(cell->cell_constant, start + i));
    } else if (ITile* tile = tile_for_read(span.tile, tile_row)) {
      const UInt8* src = bytes_of(tile) + in_row * kTileRowBytes + start;
      for (int i = 0; i < len; ++i) deliver(offset + i, src[i]);
    } else {
      for (int i = 0; i < len; ++i) deliver(offset + i, byte_at(fill_value, start + i));
      ok = false;
    }
  });
  return ok;
}

bool IPictureDatabase::pb_get_mask(SInt16 y, SInt16 x, SInt16 count, UInt32* buffer, SInt16 byte_index,
                                   bool invert) {
  if (!buffer || count < 0) return false;
  if (count == 0) return true;
  const int shift = 8 * (byte_index & 3);
  const UInt8 flip = invert ? 0xFF : 0x00;
  return read_bytes(y, x, count, [&](int i, UInt8 v) {
    buffer[i] = (buffer[i] & ~(0xFFu << shift)) | (UInt32{static_cast<UInt8>(v ^ flip)} << shift);
  });
}

bool IPictureDatabase::pb_get_mask_packed(SInt16 y, SInt16 x, SInt16 count, UInt8* bytes, bool invert) {
  if (!bytes || count < 0) return false;
  if (count == 0) return true;
  const UInt8 flip = invert ? 0xFF : 0x00;
  return read_bytes(y, x, count, [&](int i, UInt8 v) { bytes[i] = static_cast<UInt8>(v ^ flip); });
}

bool IPictureDatabase::pb_put_mask(SInt16 y, SInt16 x, SInt16 count, const UInt32* buffer, SInt16 byte_index,
                                   bool invert) {
  if (!buffer || count < 0) return false;
  if (count == 0) return true;
  const Clip clip = clip_span(x, count, row_extent(y, kTileRowBytes));
  if (clip.hi <= clip.lo) return false;
  const int shift = 8 * (byte_index & 3);
  const UInt8 flip = invert ? 0xFF : 0x00;
  const int tile_row = y / kTileSize;
  const int in_row = y % kTileSize;
  bool ok = clip.whole;
  for_each_tile_span(x + clip.lo, clip.hi - clip.lo, kTileRowBytes, [&](TileSpan span) {
    if (ITile* tile = tile_for_write(span.tile, tile_row)) {
      UInt8* dst = bytes_of(tile) + in_row * kTileRowBytes + span.start;
      const UInt32* src = buffer + clip.lo + span.offset;
      for (int i = 0; i < span.len; ++i) dst[i] = static_cast<UInt8>(static_cast<UInt8>(src[i] >> shift) ^ flip);
    } else {
      ok = false;
    }
  });
  return ok;
}

// ---------------------------------------------------------------------------------------------------------
// Rectangles

bool IPictureDatabase::copy_rect(const Rect* rect, UInt32* buffer, bool write) {
  if (!rect || !buffer || !is_valid || !cell_grid) return false;
  const int top = rect->top, left = rect->left, bottom = rect->bottom, right = rect->right;
  if (right <= left || bottom <= top) return true;
  const ptrdiff_t width = right - left;
  // Tile range, divisions truncating toward zero, clipped to the grid.
  const int c0 = std::max(left / kTileSize, 0);
  const int c1 = std::min((right - 1) / kTileSize, tile_columns - 1);
  const int r0 = std::max(top / kTileSize, 0);
  const int r1 = std::min((bottom - 1) / kTileSize, tile_rows - 1);
  bool ok = true;
  for (int row = r0; row <= r1; ++row) {
    for (int column = c0; column <= c1; ++column) {
      const int y0 = std::max(top, row * kTileSize), y1 = std::min(bottom, row * kTileSize + kTileSize);
      const int x0 = std::max(left, column * kTileSize), x1 = std::min(right, column * kTileSize + kTileSize);
      if (y1 <= y0 || x1 <= x0) continue;
      const size_t bytes = sizeof(UInt32) * static_cast<size_t>(x1 - x0);
      ITile* tile = load_tile(static_cast<SInt16>(column), static_cast<SInt16>(row), write, false);
      if (!tile) {
        ok = false;
        if (!write)
          for (int py = y0; py < y1; ++py) fill_words(buffer + (py - top) * width + (x0 - left), x1 - x0, fill_value);
        continue;
      }
      UInt32* block = tile->GetData();
      for (int py = y0; py < y1; ++py) {
        UInt32* pixels = block + (py - row * kTileSize) * kTileSize + (x0 - column * kTileSize);
        UInt32* words = buffer + (py - top) * width + (x0 - left);
        if (write)
          std::memcpy(pixels, words, bytes);
        else
          std::memcpy(words, pixels, bytes);
      }
    }
  }
  return ok;
}

bool IPictureDatabase::pb_get_rect(const Rect* rect, UInt32* buffer) { return copy_rect(rect, buffer, false); }

bool IPictureDatabase::pb_put_rect(const Rect* rect, const UInt32* buffer) {
  // Only read from when writing.
  return copy_rect(rect, const_cast<UInt32*>(buffer), true);
}

// ---------------------------------------------------------------------------------------------------------
// Scan lines

bool IPictureDatabase::pb_get_scanline(SInt16 y, SInt16 x, SInt16 count, UInt32* buffer, ScanLineIter& iterator,
                                       bool write) {
  const int total = std::max<int>(count, 0);
  if (!iterator.Init(total / kTileSize + 2)) {
    stop_alert(kAlertOutOfMemory);
    return false;
  }
  if (total == 0 || !buffer) {
    iterator.Reset();
    return total == 0;
  }

  // Every part outside the database is a run over the buffer at its own place in the request.
  const Clip clip = clip_and_fill_outside(buffer, x, total, row_extent(y, kTileSize), fill_value);
  if (clip.hi <= clip.lo) {
    iterator.add_segment(buffer, buffer + total);
    iterator.Reset();
    // A request wholly left of the grid has nothing to miss, whatever the database.
    return clip.lo == total || (is_valid && cell_grid);
  }

  if (clip.lo > 0) iterator.add_segment(buffer, buffer + clip.lo);
  const int tile_row = y / kTileSize;
  const int in_row = y % kTileSize;
  bool ok = true;
  for_each_tile_span(x + clip.lo, clip.hi - clip.lo, kTileSize, [&](TileSpan span) {
    ITile* tile = write ? tile_for_write(span.tile, tile_row) : tile_for_read(span.tile, tile_row);
    if (tile) {
      iterator.add_locked_tile(tile);
      UInt32* run = tile->GetData() + in_row * kTileSize + span.start;
      iterator.add_segment(run, run + span.len);
    } else {
      // Keep the words in their places: the run reads as the fill value.
      UInt32* run = buffer + clip.lo + span.offset;
      fill_words(run, span.len, fill_value);
      iterator.add_segment(run, run + span.len);
      ok = false;
    }
  });
  if (clip.hi < total) iterator.add_segment(buffer + clip.hi, buffer + total);
  iterator.Reset();
  return ok;
}

// ---------------------------------------------------------------------------------------------------------

ITile* RIP_load_tile(IPictureDatabase* database, SInt16 column, SInt16 row, bool write, bool no_fill) {
  return database ? database->load_tile(column, row, write, no_fill) : nullptr;
}

void RIP_pb_put_column(IPictureDatabase* database, SInt16 y, SInt16 x, SInt16 count, UInt32* buffer) {
  if (database) database->pb_put_column(y, x, count, buffer);
}
