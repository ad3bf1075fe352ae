// One raster of a picture: a row-major grid of 240 x 240 cells, each constant or backed by a pool tile.
//
// Pixel access takes the row before the column: (y, x, count). Words are 32-bit pixel words; the mask forms
// address an 8-bit raster in bytes, 960 bytes per tile column (a raster W bytes wide is made W / 4 words
// wide). Every form keeps inside the grid: the parts of a request outside it read as the fill value (or
// are left alone where noted) and are never written.
#pragma once

#include "engine/foundation/types.h"
#include "engine/picture/database/scan_line_iter.h"
#include "engine/picture/tiles/tile.h"
#include "engine/picture/tiles/tile_manager.h"

// What a raster holds.
enum tile_data_type : UInt8 {
  tile_data_pixels = 0,  // images, layers, masks, mattes, wet rasters
  tile_data_depth = 2,   // impasto depth; default range -2,147,483,647 to 2,147,483,647
  tile_data_ink = 3,     // liquid-ink and water-colour rasters; default range +-3.4028234663852886e38
  tile_data_water = 5,   // further water-colour rasters
};

class IPictureDatabase {
 public:
  IPictureDatabase() = default;
  // Gives back the tiles and the grid when they are still held (dispose_database normally does).
  ~IPictureDatabase();
  IPictureDatabase(const IPictureDatabase&) = delete;
  IPictureDatabase& operator=(const IPictureDatabase&) = delete;

  // Builds the grid; false (and not valid) when it cannot be allocated. A range of 0 to 0 takes the
  // kind's default.
  bool new_database(SInt16 width, SInt16 height, UInt32 fill, tile_data_type kind, double min, double max);
  bool new_database(SInt16 width, SInt16 height, const IPictureDatabase& model);
  // Every cell becomes constant with the fill value (tiles and swap addresses untouched).
  void init_database();
  // Clears the raster back to all-constant: tiles go back to the pool, swap slots are released.
  void free_database();
  // Frees the grid and deletes this object (which must come from new); nothing when not valid.
  void dispose_database();
  // Inclusive tile bounds of the cells that hold content under the mask; false when none does.
  bool FindDatabaseTileBounds(SInt32& top, SInt32& left, SInt32& bottom, SInt32& right, SInt32 mask);

  // Tiles
  ITile* load_tile(SInt16 column, SInt16 row, bool write, bool no_fill);
  ITile* GetLoadTile(SInt16 row, SInt16 column, bool write, ITile* keep);
  static bool TileNeedLoad(const ITile* tile) { return tile == nullptr; }

  // Pixels
  UInt32 GetPixel(SInt16 y, SInt16 x);
  UInt32 GetMaskPixel(SInt16 y, SInt16 x);

  // Rows, columns and rectangles. Each answers true when every unit inside the grid was read or written;
  // a unit whose tile cannot be had reads as the fill value, and its write is lost (and reported).
  bool pb_get(SInt16 y, SInt16 x, SInt16 count, UInt32* buffer);
  bool pb_get_extended(SInt16 y, SInt16 x, SInt16 count, UInt32* buffer);
  bool pb_put(SInt16 y, SInt16 x, SInt16 count, const UInt32* buffer);
  bool pb_put_nomask(SInt16 y, SInt16 x, SInt16 count, const UInt32* buffer);
  bool pb_get_column(SInt16 y, SInt16 x, SInt16 count, UInt32* buffer);
  bool pb_put_column(SInt16 y, SInt16 x, SInt16 count, const UInt32* buffer);
  bool pb_get_mask(SInt16 y, SInt16 x, SInt16 count, UInt32* buffer, SInt16 byte_index, bool invert);
  bool pb_put_mask(SInt16 y, SInt16 x, SInt16 count, const UInt32* buffer, SInt16 byte_index, bool invert);
  bool pb_get_mask_packed(SInt16 y, SInt16 x, SInt16 count, UInt8* bytes, bool invert);
  bool pb_get_rect(const Rect* rect, UInt32* buffer);
  bool pb_put_rect(const Rect* rect, const UInt32* buffer);

  // Sets the iterator over row y from x for count words: runs straight into the tiles inside the grid,
  // runs over `buffer` (at least count words, filled with the fill value) outside it. The tiles stay
  // locked until the iterator is re-initialised or destroyed. With write (the default) every tile handed
  // out is marked dirty, so that writes through the iterator are kept; readers pass false.
  bool pb_get_scanline(SInt16 y, SInt16 x, SInt16 count, UInt32* buffer, ScanLineIter& iterator,
                       bool write = true);

  // Accessors
  bool IsValid() const { return is_valid; }
  void SetValid(bool valid) { is_valid = valid; }
  SInt16 GetXTiles() const { return tile_columns; }
  SInt16 GetYTiles() const { return tile_rows; }
  SInt16 RGetXTiles() const { return tile_columns; }
  SInt16 RGetYTiles() const { return tile_rows; }
  UInt32 GetConstValue() const { return fill_value; }
  ITileControl* GetTileControl(int index) const { return &cell_grid[index]; }
  ITileControl* RGetTileControl(int index) const { return &cell_grid[index]; }
  tile_data_type GetDataKind() const { return data_kind; }
  double GetValueMin() const { return value_min; }
  double GetValueMax() const { return value_max; }

  bool is_valid = false;
  tile_data_type data_kind = tile_data_pixels;
  SInt16 tile_columns = 0;
  SInt16 tile_rows = 0;
  double value_min = 0.0;
  double value_max = 0.0;
  UInt32 fill_value = 0;
  ITileControl* cell_grid = nullptr;

 private:
  ITileControl* cell_at(int column, int row) const { return &cell_grid[row * tile_columns + column]; }
  // Takes a tile of the pool for the cell and makes it (or null) the cell's tile.
  ITile* GetTileOPMSafe(ITileControl* cell, gft_types kind, UInt32 value);
  ITile* tile_for_read(int column, int row);
  ITile* tile_for_write(int column, int row);
  void reserve_for_row(int tile_row, int first_column, int last_column);
  void reserve_for_column(int tile_column, int first_row, int last_row);
  // Units of row y inside the grid (per_tile to a tile column: words or mask bytes), and words of
  // column x inside it; 0 when the row or column lies outside or the database is not valid.
  int row_extent(int y, int per_tile) const;
  int column_extent(int x) const;
  void release_grid();
  bool read_words(int y, int x, int count, UInt32* buffer);
  template <class Store>
  bool write_words(int y, int x, int count, const UInt32* buffer, Store store);
  template <class Deliver>
  bool read_bytes(int y, int x, int count, Deliver deliver);
  bool copy_rect(const Rect* rect, UInt32* buffer, bool write);
};

ITile* RIP_load_tile(IPictureDatabase* database, SInt16 column, SInt16 row, bool write, bool no_fill);
void RIP_pb_put_column(IPictureDatabase* database, SInt16 y, SInt16 x, SInt16 count, UInt32* buffer);
