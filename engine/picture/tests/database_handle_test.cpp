#include <gtest/gtest.h>

#include <vector>

#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/database/database_handle.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/tests/tile_pool_fixture.h"

namespace {

// Only the owner's address is kept.
picture* const kOwner = reinterpret_cast<picture*>(0x1000);

bool MakeHandle(picture_database& h, int width = 500, int height = 300, UInt32 fill = 0xFF000000) {
  return picture_database::new_database(h, kOwner, static_cast<SInt16>(width), static_cast<SInt16>(height), fill,
                                        tile_data_pixels, true, 0, 0);
}

// Writes a pixel so that the database holds a real tile.
void Paint(IPictureDatabase* db, SInt16 y, SInt16 x, UInt32 v) { RIP_pb_put(db, y, x, 1, &v); }

}  // namespace

using DatabaseHandleTest = TilePoolTest;

TEST_F(DatabaseHandleTest, NewDatabaseGivesOneCountedValidHandle) {
  picture_database h;
  EXPECT_FALSE(h.valid());
  EXPECT_EQ(static_cast<IPictureDatabase*>(h), nullptr);
  EXPECT_EQ(h.operator->(), nullptr);

  ASSERT_TRUE(MakeHandle(h, 500, 300, 0x00123456));
  ASSERT_NE(h.counted, nullptr);
  EXPECT_EQ(h.counted->count, 1);
  EXPECT_TRUE(h.valid());
  EXPECT_TRUE(h.creation_flag);
  EXPECT_EQ(h.owner, kOwner);
  EXPECT_EQ(h->GetXTiles(), 3);
  EXPECT_EQ(h->GetYTiles(), 2);
  EXPECT_EQ(h->GetConstValue(), 0x00123456u);
}

TEST_F(DatabaseHandleTest, CopiesShareTheRecordAndTheLastReleaseDisposes) {
  picture_database a;
  ASSERT_TRUE(MakeHandle(a));
  Paint(a, 10, 10, 0x42);
  ASSERT_EQ(pool->used_tiles, 1);
  {
    picture_database b(a);
    picture_database c;
    c = b;
    EXPECT_EQ(a.counted, b.counted);
    EXPECT_EQ(a.counted, c.counted);
    EXPECT_EQ(a.counted->count, 3);
    EXPECT_EQ(c.owner, kOwner);
    EXPECT_TRUE(c.creation_flag);
    UInt32 v = 0;
    RIP_pb_get(c, 10, 10, 1, &v);
    EXPECT_EQ(v, 0x42u);
  }
  EXPECT_EQ(a.counted->count, 1);
  EXPECT_TRUE(a.valid());

  // The last handle: the database goes, its tile returns to the pool as free.
  a.release();
  EXPECT_EQ(a.counted, nullptr);
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(CountTiles(kTileFree), 1);
  a.release();  // an empty handle does nothing
}

TEST_F(DatabaseHandleTest, DisposeThroughOneHandleInvalidatesEverySharer) {
  picture_database a;
  ASSERT_TRUE(MakeHandle(a));
  picture_database b = a;
  PDBCountedPointer* record = a.counted;

  RIP_dispose_database(a);
  EXPECT_EQ(a.counted, nullptr);
  EXPECT_FALSE(b.valid());
  EXPECT_EQ(b.counted, record);
  EXPECT_EQ(record->database, nullptr);
  EXPECT_EQ(record->count, 1);
  EXPECT_EQ(static_cast<IPictureDatabase*>(b), nullptr);

  // Disposing a handle that is not valid changes nothing, not even its reference.
  b.dispose();
  EXPECT_EQ(b.counted, record);
  EXPECT_EQ(record->count, 1);
  // Its release frees the record (once: the sanitizer would report a double free or a leak).
  b.release();
  EXPECT_EQ(b.counted, nullptr);
}

TEST_F(DatabaseHandleTest, NewDatabaseOnASharedHandleLeavesTheOtherAlone) {
  picture_database a;
  ASSERT_TRUE(MakeHandle(a));
  Paint(a, 5, 5, 0x77);
  picture_database b = a;
  ASSERT_TRUE(MakeHandle(b, 100, 100, 0x00FFFFFF));
  EXPECT_NE(a.counted, b.counted);
  EXPECT_EQ(a.counted->count, 1);
  EXPECT_EQ(b.counted->count, 1);
  EXPECT_EQ(a->GetPixel(5, 5), 0x77u);
  EXPECT_EQ(b->GetPixel(5, 5), 0x00FFFFFFu);
}

TEST_F(DatabaseHandleTest, AssignmentWithinOneRecordKeepsTheDatabase) {
  picture_database a;
  ASSERT_TRUE(MakeHandle(a));
  Paint(a, 1, 1, 0x99);
  picture_database& alias = a;
  a = alias;  // to itself
  ASSERT_TRUE(a.valid());
  EXPECT_EQ(a.counted->count, 1);
  EXPECT_EQ(a->GetPixel(1, 1), 0x99u);

  // From a copy that shares the record: still one database, counted twice; the owner is copied.
  picture_database b = a;
  b.owner = nullptr;
  b.creation_flag = false;
  a = b;
  ASSERT_TRUE(a.valid());
  EXPECT_EQ(a.counted->count, 2);
  EXPECT_EQ(a.owner, nullptr);
  EXPECT_FALSE(a.creation_flag);
  EXPECT_EQ(a->GetPixel(1, 1), 0x99u);

  // Assigning an empty handle lets go of the database.
  b.release();
  a = picture_database();
  EXPECT_EQ(a.counted, nullptr);
  EXPECT_EQ(CountTiles(kTileFree), 1);
}

TEST_F(DatabaseHandleTest, NewDatabaseFromAModel) {
  picture_database depth;
  ASSERT_TRUE(picture_database::new_database(depth, nullptr, 300, 300, 0x8000, tile_data_depth, false, 0, 65535));
  picture_database copy;
  ASSERT_TRUE(picture_database::new_database(copy, kOwner, 600, 100, depth));
  EXPECT_EQ(copy->GetConstValue(), 0x8000u);
  EXPECT_EQ(copy->GetDataKind(), tile_data_depth);
  EXPECT_EQ(copy->GetValueMax(), 65535.0);
  EXPECT_EQ(copy->GetXTiles(), 3);
  EXPECT_FALSE(copy.creation_flag);  // taken from the model handle
  EXPECT_EQ(copy.owner, kOwner);

  // The model may be the handle itself: its database serves as the template before it goes.
  ASSERT_TRUE(picture_database::new_database(depth, nullptr, 480, 480, depth));
  EXPECT_EQ(depth.counted->count, 1);
  EXPECT_EQ(depth->GetConstValue(), 0x8000u);
  EXPECT_EQ(depth->GetYTiles(), 2);

  // A model without a database gives a handle that is not valid.
  picture_database empty;
  EXPECT_FALSE(picture_database::new_database(copy, nullptr, 10, 10, empty));
  EXPECT_FALSE(copy.valid());
  ASSERT_NE(copy.counted, nullptr);
  EXPECT_EQ(copy.counted->count, 1);
}

TEST_F(DatabaseHandleTest, ReleasingADatabaseThatIsNotValidFreesIt) {
  // A database whose building failed is not valid and not disposed by the store; its last release still
  // frees it (the leak checker reports otherwise).
  picture_database h;
  ASSERT_TRUE(MakeHandle(h));
  h->SetValid(false);
  EXPECT_FALSE(h.valid());
  h.dispose();  // not valid: nothing happens
  ASSERT_NE(h.counted, nullptr);
  h.release();
  EXPECT_EQ(h.counted, nullptr);
}

TEST_F(DatabaseHandleTest, SetStartsANewRecord) {
  picture_database h;
  IPictureDatabase* db = RIP_instance()->CreatePictureDatabase(240, 240, 0, tile_data_pixels, 0, 0);
  h.set(db);
  EXPECT_EQ(h.counted->count, 1);
  EXPECT_EQ(static_cast<IPictureDatabase*>(h), db);
  picture_database g;
  g.assign(h.counted);
  EXPECT_EQ(h.counted->count, 2);
}
