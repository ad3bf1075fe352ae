/*
 * Holds the static merge state and the one raster object, and passes requests for random data, the
 * tile pool and memory totals on to their single instances. Since the merge state is static, a new
 * setup replaces the previous one for every user.
 */
#include "engine/picture/compositing/raster_interface.h"

#include "engine/picture/compositing/random_data.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/tiles/tile_manager.h"

UInt16 IRIP::float_combine_opacity = 0;
MergeProc IRIP::float_combine_proc = nullptr;
CombineCoordsProc IRIP::set_combine_coords = nullptr;

IRIP* RIP_instance() {
  static IRIP rip;
  return &rip;
}

IRandomData* IRIP::GetRandomData() { return RIP::RRandomData::instance(); }

ITileManager* IRIP::GetTileManager() { return ITileManager::instance(); }

UInt64 IRIP::GetTotalMemForApp() { return ITileManager::instance()->GetTotalMemForApp(); }

IPictureDatabase* IRIP::CreatePictureDatabase(SInt16 width, SInt16 height, UInt32 fill,
                                              tile_data_type kind, double min, double max) {
  // The caller owns the object: dispose_database deletes a valid one but does nothing on one that
  // is not valid, which needs a plain delete.
  auto* db = new IPictureDatabase();
  db->new_database(width, height, fill, kind, min, max);
  return db;
}

IPictureDatabase* IRIP::CreatePictureDatabase(SInt16 width, SInt16 height, IPictureDatabase* model) {
  auto* db = new IPictureDatabase();
  // Without a model no grid is built, yet the caller still gets an object, not null.
  if (model) db->new_database(width, height, *model);
  return db;
}

void RIP_float_combine_setup(UInt16 opacity, bool view_mask, SInt16 mode, bool item_protect,
                             bool item_inverted, bool image_protect, bool image_inverted,
                             bool alpha) {
  RIP_instance()->float_combine_setup(opacity, view_mask, mode, item_protect, item_inverted,
                                      image_protect, image_inverted, alpha);
}
