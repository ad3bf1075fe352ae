#include "engine/picture/database/database_handle.h"


#include "engine/picture/compositing/raster_interface.h"

picture_database::picture_database(const picture_database& other)
    : creation_flag(other.creation_flag), owner(other.owner) {
  assign(other.counted);
}

picture_database& picture_database::operator=(const picture_database& other) {
  // Releasing first would dispose a database that the other handle still needs when both share the
  // record (a handle assigned to itself, or from one of its copies): keep the reference instead.
  if (other.counted != counted) {
    release();
    assign(other.counted);
  }
  owner = other.owner;
  creation_flag = other.creation_flag;
  return *this;
}

void picture_database::set(IPictureDatabase* database) {
  counted = new PDBCountedPointer{database, 1};
}

void picture_database::assign(PDBCountedPointer* record) {
  counted = record;
  if (record) ++record->count;
}

void picture_database::release() {
  PDBCountedPointer* record = counted;
  if (!record) return;
  counted = nullptr;
  if (--record->count > 0) return;
  if (IPictureDatabase* database = record->database) {
    if (database->IsValid())
      database->dispose_database();
    else
      // A database whose grid was never built is not disposed by the store; nothing else can reach it
      // once its last handle lets go, so it is deleted here rather than lost.
      delete database;
  }
  delete record;
}

void picture_database::dispose() {
  if (!valid()) return;
  counted->database->dispose_database();
  counted->database = nullptr;
  release();
}

bool picture_database::new_database(picture_database& handle, picture* owner, SInt16 width, SInt16 height,
                                    UInt32 fill, tile_data_type type, bool creation_flag, double minimum,
                                    double maximum) {
  handle.release();
  handle.set(RIP_instance()->CreatePictureDatabase(width, height, fill, type, minimum, maximum));
  handle.owner = owner;
  handle.creation_flag = creation_flag;
  return handle.valid();
}

bool picture_database::new_database(picture_database& handle, picture* owner, SInt16 width, SInt16 height,
                                    const picture_database& model) {
  // The model may be the handle itself or share its record: hold the model's database until the new
  // one is built from it.
  const picture_database keep(model);
  handle.release();
  handle.set(RIP_instance()->CreatePictureDatabase(width, height, static_cast<IPictureDatabase*>(keep)));
  handle.owner = owner;
  handle.creation_flag = keep.creation_flag;
  return handle.valid();
}

void RIP_dispose_database(picture_database& handle) { handle.dispose(); }
