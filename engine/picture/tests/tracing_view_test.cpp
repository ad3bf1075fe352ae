#include "engine/picture/compositing/tracing_view.h"

#include "engine/picture/tests/tile_pool_fixture.h"
#include "engine/picture/tiles/tile.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class TracingView : public TilePoolTest {
 protected:
  // The tiles take their blocks from the pool's allocation stand-in, installed by SetUp.
  void SetUp() override {
    TilePoolTest::SetUp();
    for (auto& t : owned) t = std::make_unique<ITile>();
    for (int i = 0; i < 5; ++i) tiles[i] = owned[i].get();
  }
  // Five tiles, every word of tile i set to fill[i].
  void fill(std::initializer_list<UInt32> words) {
    int i = 0;
    for (UInt32 w : words) {
      for (int k = 0; k < kTileWords; ++k) tiles[i]->GetData()[k] = w;
      ++i;
    }
  }
  std::unique_ptr<ITile> owned[5];
  ITile* tiles[5] = {};
};

constexpr UInt32 kUntouched = 0xDEADBEEF;

}  // namespace

TEST_F(TracingView, TwoTilesGiveTheHalfSumOfEveryByte) {
  // (255, 128, 128, 128) and (0, 64, 64, 64): 127 + 0, 64 + 32 in each channel = (127, 96, 96, 96).
  fill({0xFF808080, 0x00404040});
  std::vector<UInt32> view(4, kUntouched);
  Rect area{0, 0, 1, 1};
  EXPECT_EQ(tile_to_view_tracing(tiles[0], tiles[1], nullptr, nullptr, nullptr, view.data(), kTileSize, 2, 1,
                                 &area),
            0);
  EXPECT_EQ(view[0], 0x7F606060u);
  EXPECT_EQ(view[1], kUntouched);
}

TEST_F(TracingView, FurtherTilesAreAddedWithoutSpillingIntoTheNextChannel) {
  // First halved: (0, 100, 50, 5); each further (0, 200, 100, 10) added byte by byte, saturating.
  struct Case {
    TracingViewProc proc;
    UInt32 expected;
  };
  const Case cases[] = {
      {&tile_to_view_tracing3, 0x00FFFA19},  // red 100+200+200 → 255, green 50+100+100 = 250, blue 25
      {&tile_to_view_tracing4, 0x00FFFF23},  // green 350 → 255, blue 35
      {&tile_to_view_tracing5, 0x00FFFF2D},  // blue 45
  };
  fill({0x00C8640A, 0x00C8640A, 0x00C8640A, 0x00C8640A, 0x00C8640A});
  for (const auto& c : cases) {
    UInt32 view = kUntouched;
    Rect area{0, 0, 1, 1};
    c.proc(tiles[0], tiles[1], tiles[2], tiles[3], tiles[4], &view, kTileSize, 1, 1, &area);
    EXPECT_EQ(view, c.expected);
  }
  // Sums below 255 are plain sums: (10, 20, 30, 40) halved (5, 10, 15, 20) + (1, 2, 3, 4) + (1, 2, 3, 4).
  fill({0x0A141E28, 0x01020304, 0x01020304});
  UInt32 view = 0;
  Rect area{0, 0, 1, 1};
  tile_to_view_tracing3(tiles[0], tiles[1], tiles[2], nullptr, nullptr, &view, kTileSize, 1, 1, &area);
  EXPECT_EQ(view, 0x070E151Cu);
}

TEST_F(TracingView, ReductionTakesEverySecondPixelOfTheSelectedRows) {
  // Tile 0 holds its own word index, tile 1 zero: the view word is the byte-wise half of the sampled
  // index.
  for (int k = 0; k < kTileWords; ++k) {
    tiles[0]->GetData()[k] = static_cast<UInt32>(k);
    tiles[1]->GetData()[k] = 0;
  }
  const int stride = 130;
  std::vector<UInt32> view(stride * 121, kUntouched);
  Rect area{0, 0, 240, 240};
  // A source step of two rows: output row r reads source row 2r, column 2c.
  tile_to_view_tracing(tiles[0], tiles[1], nullptr, nullptr, nullptr, view.data(), 2 * kTileSize, stride, 2,
                       &area);
  int written = 0;
  for (int r = 0; r < 121; ++r)
    for (int c = 0; c < stride; ++c) {
      const UInt32 got = view[r * stride + c];
      if (r < 120 && c < 120) {
        ASSERT_EQ(got, (static_cast<UInt32>(2 * r * kTileSize + 2 * c) >> 1) & 0x7F7F7F7Fu) << r << "," << c;
        ++written;
      } else {
        ASSERT_EQ(got, kUntouched) << r << "," << c;
      }
    }
  EXPECT_EQ(written, 120 * 120);
}

TEST_F(TracingView, AnAreaNarrowerThanTheReductionWritesNothing) {
  fill({0x00FFFFFF, 0x00FFFFFF});
  std::vector<UInt32> view(16, kUntouched);
  Rect area{0, 10, 4, 12};  // two columns at reduction 4
  tile_to_view_tracing(tiles[0], tiles[1], nullptr, nullptr, nullptr, view.data(), kTileSize, 4, 4, &area);
  for (UInt32 w : view) EXPECT_EQ(w, kUntouched);
}
