// The steps of the main tile walk (for_all_tiles_touching_rect) on one raster, shared with a caller that
// walks a picture's image itself, its tile procedure inline: both take the very same cells in the same
// order, touched, loaded and locked the same way.
#pragma once

#include <algorithm>

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/tiles/tile.h"

class picture;

// The cells of a grid under a rectangle (bottom and right exclusive), `first_column` to `last_column` and
// `first_row` to `last_row`, all inclusive.
struct TileRange {
  int first_column, last_column, first_row, last_row;
};

// The cells of the raster's grid under `rect`, cells `tile_width` units wide and kTileSize rows high: the
// rectangle is cut by truncating division (toward zero), as the grid has always been cut, and the range
// held to the grid. False when the rectangle lies outside the grid.
inline bool walk_tile_range(const Rect& rect, int tile_width, const IPictureDatabase& db, TileRange& r) {
  r.first_column = rect.left / tile_width;
  r.last_column = (rect.right - 1) / tile_width;
  r.first_row = rect.top / kTileSize;
  r.last_row = (rect.bottom - 1) / kTileSize;
  const int columns = db.GetXTiles(), rows = db.GetYTiles();
  if (r.first_column >= columns || r.last_column < 0 || r.first_row >= rows || r.last_row < 0) return false;
  r.first_column = std::max(r.first_column, 0);
  r.first_row = std::max(r.first_row, 0);
  r.last_column = std::min(r.last_column, columns - 1);
  r.last_row = std::min(r.last_row, rows - 1);
  return true;
}

// The cell's resident tile; null when it has none or lies outside the grid.
inline ITile* walk_resident_tile(const IPictureDatabase& db, int column, int row) {
  if (column >= db.GetXTiles() || row >= db.GetYTiles()) return nullptr;
  return db.GetTileControl(row * db.GetXTiles() + column)->GetTile();
}

// A cell of the main walk made present for its tile procedure: the resident tile touched for the
// least-recently-used order, or else the cell loaded for reading, and the tile (if any) locked. The walk
// gives the lock back with one ITile::Unlock once the procedure has run.
inline ITile* walk_present_tile(IPictureDatabase& db, int column, int row) {
  ITile* tile = walk_resident_tile(db, column, row);
  if (tile != nullptr) tile->UpdateLRUTime();
  else tile = db.load_tile(static_cast<SInt16>(column), static_cast<SInt16>(row), false, false);
  if (tile != nullptr) tile->Lock();
  return tile;
}

// The picture's image when it is the only raster a walk of selector 0 takes on the picture (no mask in
// use, no digital-wet raster beside it, the image valid); null otherwise, whether that walk takes more
// rasters or none. Such a walk sets nothing in the brush state record that it is not given.
IPictureDatabase* walk_sole_image_raster(picture* p);
