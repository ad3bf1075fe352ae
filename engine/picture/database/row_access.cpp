/*
 * Forwards row access to the database and tolerates a null one: the two copies then do nothing, so
 * a get leaves its buffer unchanged.
 */
#include "engine/picture/database/row_access.h"

void RIP_pb_put(IPictureDatabase* database, SInt16 y, SInt16 x, SInt16 count, UInt32* buffer) {
  if (database) database->pb_put(y, x, count, buffer);
}

void RIP_pb_get_extended(IPictureDatabase* database, SInt16 y, SInt16 x, SInt16 count, UInt32* buffer) {
  if (database) database->pb_get_extended(y, x, count, buffer);
}

void RIP_pb_get_scanline(IPictureDatabase* database, SInt16 y, SInt16 x, SInt16 count, UInt32* buffer,
                         ScanLineIter& iterator) {
  if (database) {
    database->pb_get_scanline(y, x, count, buffer, iterator);
    return;
  }
  // Init also unlocks tiles the iterator still holds from an earlier row.
  iterator.Init(1);
  if (buffer && count > 0) iterator.add_segment(buffer, buffer + count);
  iterator.Reset();
}
