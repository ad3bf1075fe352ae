/*
 * Adds the plane on first request, at the picture's own size, and keeps a valid plane with its
 * contents.
 */
#include "engine/picture/model/impasto_depth.h"

#include "engine/picture/model/picture_model.h"

bool create_impasto_db(picture* p) {
  if (p == nullptr) return false;
  if (p->depth_db.valid()) return true;
  return picture_database::new_database(p->depth_db, p, p->width, p->height, 0x8000, tile_data_depth, true, 0.0,
                                        65535.0);
}
