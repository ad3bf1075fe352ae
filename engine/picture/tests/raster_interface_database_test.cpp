/*
 * Checks that the raster interface uses the one shared tile manager and makes valid picture
 * databases, either from explicit arguments or from an existing database as template.
 */
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/tests/tile_pool_fixture.h"

TEST_F(TilePoolTest, RasterInterfaceCreatesDatabasesFromArgumentsAndFromATemplate) {
  IRIP* rip = RIP_instance();
  EXPECT_EQ(rip->GetTileManager(), ITileManager::instance());
  EXPECT_EQ(rip->GetTotalMemForApp(), ITileManager::instance()->GetTotalMemForApp());

  Database made(rip->CreatePictureDatabase(500, 300, 0xFF112233u, tile_data_pixels, 0, 0));
  ASSERT_TRUE(made && made->IsValid());
  EXPECT_EQ(made->GetPixel(0, 0), 0xFF112233u);
  // GetPixel takes the row first, so (299, 499) is the last pixel of a picture 500 wide.
  EXPECT_EQ(made->GetPixel(299, 499), 0xFF112233u);

  Database copy(rip->CreatePictureDatabase(40, 20, made.get()));
  ASSERT_TRUE(copy && copy->IsValid());
  EXPECT_EQ(copy->GetPixel(19, 39), 0xFF112233u);
  EXPECT_EQ(copy->GetDataKind(), made->GetDataKind());
}
