// The counted handle through which pictures, layers, masks and scratch images hold their rasters.
//
// A `picture_database` is a small value: copies share one database through a `PDBCountedPointer`
// record that counts them. The last handle released disposes the database; `dispose` destroys it for
// every sharer at once, leaving the other handles not valid until they are released.
#pragma once

#include "engine/foundation/types.h"
#include "engine/picture/database/picture_database.h"

class picture;

// The record shared by every handle of one database.
struct PDBCountedPointer {
  IPictureDatabase* database = nullptr;  // null once another sharer disposed the database
  SInt32 count = 0;                      // handles pointing here
};

class picture_database {
 public:
  picture_database() = default;
  picture_database(const picture_database& other);
  ~picture_database() { release(); }
  picture_database& operator=(const picture_database& other);

  // Points the handle at a new record for the database (count 1). Does not release a previous
  // record: callers release first.
  void set(IPictureDatabase* database);
  // Points the handle at the record and counts this handle in it.
  void assign(PDBCountedPointer* record);
  // Non-empty, its database not disposed, and that database's valid flag set.
  bool valid() const { return counted && counted->database && counted->database->IsValid(); }

  IPictureDatabase* operator->() const { return counted ? counted->database : nullptr; }
  operator IPictureDatabase*() const { return counted ? counted->database : nullptr; }

  // Drops this handle's reference; the last one disposes the database. The handle is empty after.
  void release();
  // Destroys the database for every sharer and drops this handle's reference. Does nothing at all
  // when the handle is not valid.
  void dispose();

  // Replaces the handle's database by a new one of the given size; false when it could not be built
  // (the handle then holds a database that is not valid: release or dispose it). A range of 0 to 0
  // takes the store's default.
  static bool new_database(picture_database& handle, picture* owner, SInt16 width, SInt16 height, UInt32 fill,
                           tile_data_type type, bool creation_flag, double minimum, double maximum);
  // The same, with fill, type and range from the model's database and the creation flag from the
  // model handle.
  static bool new_database(picture_database& handle, picture* owner, SInt16 width, SInt16 height,
                           const picture_database& model);

  PDBCountedPointer* counted = nullptr;
  // Given by the creator (true for pictures and layers); kept and copied, read by nothing else.
  bool creation_flag = false;
  // The picture whose raster this is, or null.
  picture* owner = nullptr;
};

// The handle's dispose.
void RIP_dispose_database(picture_database& handle);
