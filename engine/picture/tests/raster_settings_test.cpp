/*
 * Pins down the pixel arithmetic and settings behind the raster interface: premultiplying by alpha
 * and back, choosing a tracing blend by source count, the error callback, start-up, the transfer
 * tables and the blends themselves. A pixel word carries a mask byte on top (0 opaque, 255
 * transparent), then red, green and blue. The callback, the table pointers and the unity flag are
 * shared by the whole process, so the tests bring them to a known value before checking them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/picture/compositing/random_data.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/compositing/tracing_view.h"
#include "engine/picture/database/scratch_tiles.h"
#include "engine/picture/display/transfer_curve.h"
#include "engine/picture/raster/raster_colour.h"
#include "engine/picture/tests/tile_pool_fixture.h"
#include "engine/readers/colour/transfer_tables.h"

TEST(RasterAlpha, PremultiplyUsesTheSinglePrecisionConstants) {
  // The channels are compared exactly, so the code must multiply by this float reciprocal;
  // dividing by 255 could differ in the last bit.
  EXPECT_EQ(std::bit_cast<UInt32>(1.0f / 255.0f), 0x3B808081u);
  float a, r, g, b;
  RIP_premultiply_alpha(0x00FF8000, a, r, g, b);
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(g, 128.0f * std::bit_cast<float>(0x3B808081u));
  EXPECT_EQ(b, 0.0f);
  // Mask 255: transparent, every colour 0.
  RIP_premultiply_alpha(0xFFFFFFFF, a, r, g, b);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(g, 0.0f);
  EXPECT_EQ(b, 0.0f);
  // Half covered: the channels are scaled by the alpha.
  RIP_premultiply_alpha(0x80FFFFFF, a, r, g, b);
  // Mask 0x80 is 128, so alpha is (255 - 128) / 255. White has r equal to alpha, and opacity 0.5
  // then scales both to 63.5 / 255.
  EXPECT_NEAR(a, 127.0 / 255.0, 1e-7);
  EXPECT_EQ(r, a);
  RIP_ApplyOpacity(0.5f, a, r, g, b);
  EXPECT_NEAR(a, 63.5 / 255.0, 1e-7);
  EXPECT_EQ(r, a);
}

TEST(RasterAlpha, OpaqueAndTransparentPixelsSurviveTheRoundTrip) {
  for (UInt32 v = 0; v < 256; ++v) {
    // With mask byte 0 the three channels must return exactly; with mask 255 premultiplying zeroes
    // them, so only the mask can come back.
    const UInt32 pixel = v << 16 | (255 - v) << 8 | (v * 7 & 0xFF);
    float a, r, g, b;
    RIP_premultiply_alpha(pixel, a, r, g, b);
    ASSERT_EQ(RIP_unpremultiply_alpha(a, r, g, b), pixel) << v;
    RIP_premultiply_alpha(0xFF000000 | pixel, a, r, g, b);
    ASSERT_EQ(RIP_unpremultiply_alpha(a, r, g, b), 0xFF000000u) << v;
  }
}

TEST(RasterAlpha, UnpremultiplyNeverSpillsBetweenBytes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float a, r, g, b;
    UInt32 expected;
  };
  // Going back scales by k = 255 / a: for a = 0.5 that is 510, so 0.2 becomes 102 (0x66).
  // Fractions are cut off, as 0.5 x 255 = 127.5 gives 0x7F. A NaN channel ends as 0, a NaN alpha
  // as transparent.
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, 0.0f, 0xFF000000},
      {0.0f, 0.5f, 1.0f, 0.25f, 0xFF000000},  // transparent whatever the colours say
      {-0.5f, 0.5f, 0.5f, 0.5f, 0xFF000000},
      {nan, 0.5f, 0.5f, 0.5f, 0xFF000000},
      {0.5f, 0.9f, 0.2f, 0.0f, 0x7FFF6600},  // red above alpha: 459 clamped to 255
      {1.0f, 1.5f, -0.25f, 0.5f, 0x00FF007F},  // channels clamped to [0, 1] first
      {1.0f, nan, 0.0f, 0.0f, 0x00000000},
      {2.0f, 1.0f, 0.5f, 0.0f, 0x007F3F00},  // alpha above 1: mask byte 0
      {1e-30f, 1.0f, 0.0f, 0.0f, 0xFFFF0000},  // huge k: the byte is clamped, not overflowed
  };
  for (const Case& c : cases)
    EXPECT_EQ(RIP_unpremultiply_alpha(c.a, c.r, c.g, c.b), c.expected) << c.a << " " << c.r;
  EXPECT_EQ(ClampChannel(-0.5f), 0.0f);
  EXPECT_EQ(ClampChannel(1.5f), 1.0f);
  EXPECT_EQ(ClampChannel(0.25f), 0.25f);
}

TEST(RasterSettings, ViewTracingBySourceCount) {
  IRIP* rip = RIP_instance();
  // There is no blend for 0, 1 or 6 sources, so a caller must be ready for nullptr.
  EXPECT_EQ(rip->get_view_tracing(1), nullptr);
  EXPECT_EQ(rip->get_view_tracing(6), nullptr);
  EXPECT_EQ(rip->get_view_tracing(0), nullptr);
  EXPECT_EQ(rip->get_view_tracing(2), &tile_to_view_tracing);
  EXPECT_EQ(rip->get_view_tracing(3), &tile_to_view_tracing3);
  EXPECT_EQ(rip->get_view_tracing(4), &tile_to_view_tracing4);
  EXPECT_EQ(RIP_get_view_tracing(5), &tile_to_view_tracing5);
}

namespace {
void ReportError(SInt16) {}
}  // namespace

TEST(RasterSettings, ErrorCallbackIsKept) {
  RIP_SetReportRipErrorCallback(&ReportError);
  EXPECT_EQ(HostInfoStorage::pfnAppStopAlertCallback, &ReportError);
  // The method and the free function write the same static pointer; ending on nullptr leaves no
  // test callback installed.
  RIP_instance()->SetReportRipErrorCallback(nullptr);
  EXPECT_EQ(HostInfoStorage::pfnAppStopAlertCallback, nullptr);
}

TEST_F(TilePoolTest, InitSetsUpRandomDataTablesAndThePoolBudget) {
  pool->max_tiles = ITileManager::kMinTiles;
  ASSERT_TRUE(RIP_init());
  EXPECT_EQ(pool->max_tiles, 265u);
  EXPECT_NE(RIP::RRandomData::instance(), nullptr);
  EXPECT_EQ(RIP::transfer_table_green, RIP::transfer_table_red + 256);
  EXPECT_EQ(RIP::transfer_table_blue, RIP::transfer_table_red + 512);
  EXPECT_EQ(RIP::transfer_table_alpha, RIP::transfer_table_red + 768);
}

TEST(RasterSettings, UnityTransferMakesEveryTableTheIdentity) {
  // Before the block exists only the flag is set.
  UInt8* saved[4] = {transfer_table_red, transfer_table_green, transfer_table_blue, transfer_table_alpha};
  // Null pointers stand for the time before start-up, when set_unity_transfer must not write
  // through them.
  transfer_table_red = transfer_table_green = transfer_table_blue = transfer_table_alpha = nullptr;
  unity_transfer = false;
  set_unity_transfer();
  EXPECT_TRUE(unity_transfer);
  // Put back before setup_transfer_tables runs, so that it starts from the real pointers and not
  // from these nulls.
  transfer_table_red = saved[0];
  transfer_table_green = saved[1];
  transfer_table_blue = saved[2];
  transfer_table_alpha = saved[3];

  ASSERT_TRUE(setup_transfer_tables());
  ASSERT_TRUE(setup_transfer_tables());  // a second start-up replaces the block
  EXPECT_EQ(transfer_table_green, transfer_table_red + 256);
  EXPECT_EQ(transfer_table_blue, transfer_table_red + 512);
  EXPECT_EQ(transfer_table_alpha, transfer_table_red + 768);
  // The earlier call left the flag true, so it is cleared to show that this call sets it again.
  unity_transfer = false;
  set_unity_transfer();
  EXPECT_TRUE(unity_transfer);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(transfer_table_red[i], i);
    ASSERT_EQ(transfer_table_green[i], i);
    ASSERT_EQ(transfer_table_blue[i], i);
    ASSERT_EQ(transfer_table_alpha[i], i);
  }
}

TEST_F(TilePoolTest, TracingBlendsHalveTheFirstSource) {
  ITile* t[5];
  for (ITile*& tile : t) {
    tile = RIP_grab_tile();
    ASSERT_NE(tile, nullptr);
  }
  // Each tile gets its own constant, so a sum shows which sources were added and which were
  // halved.
  for (int i = 0; i < kTileWords; ++i) {
    t[0]->GetData()[i] = 0xFF808080;
    t[1]->GetData()[i] = 0x00404040;
    t[2]->GetData()[i] = 0x01010101;
    t[3]->GetData()[i] = 0x02020202;
    t[4]->GetData()[i] = 0x03030303;
  }
  t[0]->GetData()[2 * 240 + 4] = 0x00FEFEFE;  // row 2, column 4: the view's (1, 2) at f = 2

  std::vector<UInt32> view(120 * 120, 0xABABABAB);
  Rect area{0, 0, 240, 240};
  EXPECT_EQ(tile_to_view_tracing(t[0], t[1], t[2], t[3], t[4], view.data(), 480, 120, 2, &area), 0);
  // With two sources both are halved byte by byte: 0x7F404040 + 0x00202020 = 0x7F606060.
  EXPECT_EQ(view[0], 0x7F606060u);  // (127, 96, 96, 96)
  // 0x00FEFEFE halves to 0x007F7F7F, so the reduction picks this one pixel and does not average it
  // with its neighbours.
  EXPECT_EQ(view[1 * 120 + 2], 0x007F7F7Fu + 0x00202020u);
  EXPECT_EQ(view[119 * 120 + 119], 0x7F606060u);

  // Full size over a small area: the view rows start at the area's place.
  std::vector<UInt32> full(240 * 240, 0);
  // Top, left, bottom, right, with the last two exclusive: rows 10 and 11, columns 20 to 22.
  Rect small{10, 20, 12, 23};
  tile_to_view_tracing5(t[0], t[1], t[2], t[3], t[4], full.data(), 240, 240, 1, &small);
  // From three sources on only the first is halved and the others are added whole, here giving
  // 0x85868686.
  EXPECT_EQ(full[10 * 240 + 20], 0x7F404040u + 0x00404040u + 0x01010101u + 0x02020202u + 0x03030303u);
  EXPECT_EQ(full[11 * 240 + 22], full[10 * 240 + 20]);
  EXPECT_EQ(full[12 * 240 + 20], 0u);
  EXPECT_EQ(full[10 * 240 + 23], 0u);
  // The buffer still holds the five-source result, so this also shows that a blend overwrites the
  // view. The last two tiles are passed but not added.
  tile_to_view_tracing3(t[0], t[1], t[2], t[3], t[4], full.data(), 240, 240, 1, &small);
  EXPECT_EQ(full[10 * 240 + 20], 0x7F404040u + 0x00404040u + 0x01010101u);

  // An area narrower than the reduction gives nothing.
  std::vector<UInt32> none(4, 9);
  // Columns 0 to 2 only, fewer than the 4 that one view pixel spans, so the words keep their 9.
  Rect narrow{0, 0, 240, 3};
  tile_to_view_tracing4(t[0], t[1], t[2], t[3], t[4], none.data(), 240, 1, 4, &narrow);
  EXPECT_EQ(none, std::vector<UInt32>(4, 9));
}
