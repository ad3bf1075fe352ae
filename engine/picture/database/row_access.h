// Row access to a picture database: copies of a row segment in and out, and the scan-line iterator
// that walks a row segment in place. `y` is the row, `x` the first column, `count` the pixels.
#pragma once

#include <cassert>

#include "engine/foundation/types.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/database/scan_line_iter.h"
#include "engine/picture/tiles/tile.h"

// Copies the row segment into the buffer. The segment must lie inside the database's tile grid; this is
// checked in debug builds only, so that the row loops of the engine pay nothing for it.
inline void RIP_pb_get(IPictureDatabase* database, SInt16 y, SInt16 x, SInt16 count, UInt32* buffer) {
  assert(database != nullptr && buffer != nullptr);
  assert(count >= 0 && y >= 0 && y < database->GetYTiles() * kTileSize);
  assert(x >= 0 && x + count <= database->GetXTiles() * kTileSize);
  database->pb_get(y, x, count, buffer);
}

// Copies the buffer into the row segment; a segment not wholly inside the database is not written.
void RIP_pb_put(IPictureDatabase* database, SInt16 y, SInt16 x, SInt16 count, UInt32* buffer);

// The row segment of any range: the parts outside the database read as its fill value.
void RIP_pb_get_extended(IPictureDatabase* database, SInt16 y, SInt16 x, SInt16 count, UInt32* buffer);

// Sets the iterator over the row segment: runs straight into the database's tiles (locked until the
// iterator is set again or destroyed) and, for the parts outside the database, runs over `buffer` (at
// least `count` words), filled with the fill value. Without a database the iterator runs over the buffer
// as it stands.
void RIP_pb_get_scanline(IPictureDatabase* database, SInt16 y, SInt16 x, SInt16 count, UInt32* buffer,
                         ScanLineIter& iterator);
