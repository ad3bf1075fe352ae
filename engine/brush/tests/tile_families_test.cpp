/*
 * Guards the table of tile families against gaps and repeated entries, and pins down what the two
 * watercolour families may share.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "engine/brush/walk/tile_workers.h"

TEST(TileFamilies, EveryFamilyHasItsOwnTileProcedureAndAllThreeSpanProcedures) {
  // Sets drop duplicates, so their sizes match the table's length only if no two families share a
  // name or a tile procedure.
  std::set<std::string> names;
  std::set<TileProc> tiles;
  for (const TileFamily& family : kTileFamilies) {
    EXPECT_NE(family.tile, nullptr) << family.name;
    EXPECT_NE(family.get_data, nullptr) << family.name;
    EXPECT_NE(family.row, nullptr) << family.name;
    EXPECT_NE(family.span, nullptr) << family.name;
    names.insert(family.name);
    tiles.insert(family.tile);
  }
  EXPECT_EQ(names.size(), std::size(kTileFamilies));
  EXPECT_EQ(tiles.size(), std::size(kTileFamilies));
}

TEST(TileFamilies, TheDigitalWatercolourFamilySharesTheWatercolourContextButNotItsRows) {
  const TileFamily* wet = nullptr;
  const TileFamily* digital = nullptr;
  for (const TileFamily& family : kTileFamilies) {
    if (std::string(family.name) == "grain_wet_tile") wet = &family;
    if (std::string(family.name) == "grain_digital_wet_tile") digital = &family;
  }
  // Both entries are looked up by name, so a renamed family stops the test here, before the
  // pointers are used.
  ASSERT_NE(wet, nullptr);
  ASSERT_NE(digital, nullptr);
  EXPECT_EQ(wet->get_data, digital->get_data);
  EXPECT_NE(wet->row, digital->row);
  EXPECT_NE(wet->span, digital->span);
}
