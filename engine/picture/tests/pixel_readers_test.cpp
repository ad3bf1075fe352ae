#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "engine/brush/store/brush_state.h"
#include "engine/foundation/toolbox/wide_lanes.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/pixels/pixel_readers.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/tests/model_fixture.h"
#include "engine/readers/images/tiff_mask.h"

namespace {

constexpr SInt32 kOne = 0x10000;

// The 16.16 position of a pixel's centre.
SInt32 Centre(int v) { return (v << 16) + 0x8000; }

class PixelReaders : public ModelTest {
 protected:
  void TearDown() override {
    BSR = BrushStateRec();
    ModelTest::TearDown();
  }

  // A 500 x 300 canvas (three tile columns, two tile rows) whose pixels all differ; with `written` below
  // the width only the columns before it are written, the rest keep `fill`.
  canvas* PatternCanvas(SInt16 width = 500, SInt16 height = 300, SInt16 written = -1, UInt32 fill = 0xFFFFFFFF) {
    if (written < 0) written = width;
    canvas* c = MakeCanvas(height, width, fill);
    std::vector<UInt32> row(static_cast<size_t>(written));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < written; ++x) row[x] = Pattern(y, x);
      RIP_pb_put(c->image, static_cast<SInt16>(y), 0, written, row.data());
    }
    return c;
  }

  // Each image tile as it is in memory (null where it is not).
  static std::vector<const ITile*> TilesOf(canvas* c) {
    std::vector<const ITile*> out;
    for (int i = 0; i < c->image->GetXTiles() * c->image->GetYTiles(); ++i)
      out.push_back(c->image->GetTileControl(i)->GetTile());
    return out;
  }

  // Each image tile's stamp less the count `before` (-1 without a tile, or not touched since).
  static std::vector<SInt64> TileStamps(canvas* c, UInt64 before) {
    std::vector<SInt64> out;
    for (int i = 0; i < c->image->GetXTiles() * c->image->GetYTiles(); ++i) {
      const ITile* tile = c->image->GetTileControl(i)->GetTile();
      out.push_back(tile != nullptr && tile->GetLRU() >= before ? static_cast<SInt64>(tile->GetLRU() - before) : -1);
    }
    return out;
  }

  static void Tile(picture* p, SInt16 mode, SInt16 shift) {
    p->wraps = 1;
    p->wrap_type = mode;
    p->wrap_offset = shift;
  }

  // Checks c as it is, tiling, and not tiling with a layer that holds one red pixel; disposes of c.
  template <class Check>
  static void CheckPlainTiledAndLayered(canvas* c, const Check& check) {
    check(c, "plain");
    Tile(c, 2, 30);
    check(c, "tiled");
    c->wraps = 0;
    layer* f = create_floater(c, 10, 10, 50, 50, false, false, 0xFF000000, false, false, false);
    ASSERT_NE(f, nullptr);
    save_pixel_layer(f, kPlaneImage, 5, 5, 0x00FF0000);
    check(c, "with a layer");
    dispose_picture(c);
  }
};

struct Block {
  UInt32 upper[2] = {0xDEAD, 0xDEAD};
  UInt32 lower[2] = {0xDEAD, 0xDEAD};
  UInt16 fx = 0xFFFF, fy = 0xFFFF;
};

Block Neighbourhood(picture* p, SInt32 x, SInt32 y, const FixRect* bounds = nullptr, SInt32 shift = 0) {
  Block b;
  pb_get_tmap_neighborhood(p, kPlaneImage, x, y, b.upper, b.lower, &b.fx, &b.fy, bounds, shift);
  return b;
}

// The block whose top-left pixel is (ix, iy), each pixel wrapped or clamped as a single pixel is.
void ExpectBlockOf(picture* p, const Block& b, int ix, int iy) {
  EXPECT_EQ(b.upper[0], load_pixel_layer(p, kPlaneImage, ix, iy)) << ix << "," << iy;
  EXPECT_EQ(b.upper[1], load_pixel_layer(p, kPlaneImage, ix + 1, iy)) << ix << "," << iy;
  EXPECT_EQ(b.lower[0], load_pixel_layer(p, kPlaneImage, ix, iy + 1)) << ix << "," << iy;
  EXPECT_EQ(b.lower[1], load_pixel_layer(p, kPlaneImage, ix + 1, iy + 1)) << ix << "," << iy;
}

}  // namespace

TEST_F(PixelReaders, WrapCoordByModeAndEdge) {
  canvas* c = MakeCanvas(100, 300);
  struct Case {
    UInt8 wraps;
    SInt16 mode, shift, x, y, wx, wy;
  } cases[] = {
      {0, 0, 0, -5, 200, 0, 99},     {0, 1, 0, 400, -3, 299, 0},   // flag clear: clamped
      {1, 1, 0, -1, -1, 299, 99},    {1, 1, 0, 300, 100, 0, 0},    {1, 1, 0, 610, 205, 10, 5},
      {1, 2, 30, 10, -1, 280, 99},   {1, 2, 30, 10, 100, 40, 0},   {1, 2, 30, 290, 250, 50, 50},
      {1, 3, 30, -1, 10, 299, 80},   {1, 3, 30, 300, 10, 0, 40},   {1, 3, 30, 5, 150, 5, 50},
      {1, 7, 30, -5, 500, 0, 99},    {1, 0, 30, 1000, -1, 299, 0},  // unknown modes clamp
  };
  for (const Case& k : cases) {
    c->wraps = k.wraps;
    c->wrap_type = k.mode;
    c->wrap_offset = k.shift;
    SInt16 x = k.x, y = k.y;
    wrap_coord(c, x, y);
    EXPECT_EQ(x, k.wx) << "mode " << k.mode << " at " << k.x << "," << k.y;
    EXPECT_EQ(y, k.wy) << "mode " << k.mode << " at " << k.x << "," << k.y;
  }
  dispose_picture(c);
}

TEST_F(PixelReaders, SinglePixelsOfEachPlane) {
  canvas* c = PatternCanvas();
  EXPECT_EQ(load_pixel_layer(c, kPlaneImage, 17, 250), Pattern(250, 17));
  EXPECT_EQ(load_pixel_layer(c, kPlaneImage, -3, 999), Pattern(299, 0));  // clamped
  EXPECT_EQ(load_pixel_layer(c, kPlaneNone, 1, 1), 0u);
  EXPECT_EQ(load_pixel_layer(c, kPlaneSecond, 1, 1), 0u);  // no second plane
  EXPECT_EQ(load_pixel_layer(nullptr, kPlaneImage, 1, 1), 0u);

  ASSERT_TRUE(picture_database::new_database(c->wet_db, c, c->width, c->height, 0, tile_data_pixels, true, 0, 0));
  EXPECT_EQ(load_pixel_layer(c, kPlaneWet, 4, 4), 0xFFFFFFFFu);  // dry wet pixel
  save_pixel_layer(c, kPlaneWet, 4, 4, 0x12345678);
  EXPECT_EQ(load_pixel_layer(c, kPlaneWet, 4, 4), 0x12345678u);

  Tile(c, 1, 0);
  save_pixel_layer(c, kPlaneImage, -1, 300, 0xCAFEBABE);  // wraps to (499, 0)
  EXPECT_EQ(load_pixel_layer(c, kPlaneImage, 499, 0), 0xCAFEBABEu);
  save_pixel_layer(c, kPlaneNone, 0, 0, 1);  // no plane: nothing happens
  dispose_picture(c);
}

TEST_F(PixelReaders, CompositedPixelClearsTheMaskOnlyWithFloaters) {
  canvas* c = MakeCanvas(100, 100);
  UInt32 v = 0x7F112233;
  RIP_pb_put(c->image, 5, 5, 1, &v);
  EXPECT_EQ(load_pixel_composited(c, 5, 5), 0x7F112233u);
  ASSERT_NE(create_floater(c, 0, 0, 10, 10, false, false, 0xFF000000, false, false, false), nullptr);
  EXPECT_EQ(load_pixel_composited(c, 5, 5), 0x00112233u);
  dispose_picture(c);
}

TEST_F(PixelReaders, AveragedPixelReadsOneOrFive) {
  canvas* c = MakeCanvas(50, 50, 0x00000000);
  const UInt32 centre = 0x00101010, left = 0x00200000, right = 0x00000020, up = 0x00003000, down = 0x00FFFFFF;
  RIP_pb_put(c->image, 10, 10, 1, const_cast<UInt32*>(&centre));
  RIP_pb_put(c->image, 10, 9, 1, const_cast<UInt32*>(&left));
  RIP_pb_put(c->image, 10, 11, 1, const_cast<UInt32*>(&right));
  RIP_pb_put(c->image, 9, 10, 1, const_cast<UInt32*>(&up));
  RIP_pb_put(c->image, 11, 10, 1, const_cast<UInt32*>(&down));
  EXPECT_EQ(load_averaged_pixel_composited(c, 10, 10, 0x17FFF), centre);
  const UInt32 r = (0x10 + 0x20 + 0xFF + 3) / 5, g = (0x10 + 0x30 + 0xFF + 3) / 5, b = (0x10 + 0x20 + 0xFF + 3) / 5;
  EXPECT_EQ(load_averaged_pixel_composited(c, 10, 10, 0x18000), r << 16 | g << 8 | b);
  dispose_picture(c);
}

TEST_F(PixelReaders, NeighbourhoodAcrossTileSeamsEqualsTheInTileResult) {
  canvas* c = PatternCanvas();
  // Inside a tile, at a tile column seam, at a tile row seam and at both.
  for (auto [ix, iy] : {std::pair{100, 100}, {238, 50}, {239, 50}, {300, 239}, {239, 239}, {479, 238}}) {
    const Block b = Neighbourhood(c, Centre(ix) + 0x3000, Centre(iy) + 0x5000);
    EXPECT_EQ(b.upper[0], Pattern(iy, ix));
    EXPECT_EQ(b.upper[1], Pattern(iy, ix + 1));
    EXPECT_EQ(b.lower[0], Pattern(iy + 1, ix));
    EXPECT_EQ(b.lower[1], Pattern(iy + 1, ix + 1));
    EXPECT_EQ(b.fx, 0x3000 / 2);
    EXPECT_EQ(b.fy, 0x5000 / 2);
  }
  dispose_picture(c);
}

TEST_F(PixelReaders, NeighbourhoodAtTheEdgesWithoutTiling) {
  canvas* c = PatternCanvas();
  Block b = Neighbourhood(c, 0, Centre(5));  // left edge: clamped, fraction 0
  EXPECT_EQ(b.fx, 0);
  EXPECT_EQ(b.upper[0], Pattern(5, 0));
  EXPECT_EQ(b.upper[1], Pattern(5, 1));
  b = Neighbourhood(c, Centre(700), Centre(900));  // past the corner: the last block inside
  EXPECT_EQ(b.upper[0], Pattern(298, 498));
  EXPECT_EQ(b.lower[1], Pattern(299, 499));
  EXPECT_EQ(b.fx, 0x7FFF);
  // An unknown tiling mode clamps the same way.
  Tile(c, 9, 30);
  const Block same = Neighbourhood(c, Centre(700), Centre(900));
  EXPECT_EQ(same.upper[0], b.upper[0]);
  EXPECT_EQ(same.lower[1], b.lower[1]);
  dispose_picture(c);
}

TEST_F(PixelReaders, NeighbourhoodWrapsAtEveryEdgeInEveryMode) {
  canvas* c = PatternCanvas();
  const int w = c->width, h = c->height;
  // Top-left, left of column 0, right edge, bottom edge, bottom-right corner, above row 0.
  const std::pair<int, int> spots[] = {{0, 0}, {-1, 7}, {w - 1, 120}, {250, h - 1}, {w - 1, h - 1}, {30, -1}};
  for (SInt16 mode : {1, 2, 3}) {
    Tile(c, mode, 70);
    for (auto [ix, iy] : spots) {
      const Block b = Neighbourhood(c, Centre(ix) + 0x2000, Centre(iy) + 0x4000);
      SInt16 wx = static_cast<SInt16>(ix), wy = static_cast<SInt16>(iy);
      wrap_coord(c, wx, wy);
      SCOPED_TRACE(testing::Message() << "mode " << mode);
      ExpectBlockOf(c, b, wx, wy);
      EXPECT_EQ(b.fx, 0x1000);
      EXPECT_EQ(b.fy, 0x2000);
    }
  }
  // Plain tiling at x = 0: the last column and column 0.
  Tile(c, 1, 0);
  const Block b = Neighbourhood(c, 0, Centre(3));
  EXPECT_EQ(b.upper[0], Pattern(3, w - 1));
  EXPECT_EQ(b.upper[1], Pattern(3, 0));
  EXPECT_EQ(b.fx, 0x4000);
  dispose_picture(c);
}

TEST_F(PixelReaders, NeighbourhoodWithBoundsAndMissingPlane) {
  canvas* c = PatternCanvas();
  const FixRect area{10 * kOne, 20 * kOne, 40 * kOne, 60 * kOne};
  const Block b = Neighbourhood(c, 0, 0, &area, 0);  // clamped to the area's top-left
  EXPECT_EQ(b.upper[0], Pattern(20, 10));
  Block none;
  pb_get_tmap_neighborhood(c, kPlaneDepth, 0, 0, none.upper, none.lower, &none.fx, &none.fy, nullptr, 0);
  EXPECT_EQ(none.upper[0], 0u);
  EXPECT_EQ(none.lower[1], 0u);
  dispose_picture(c);
}

TEST_F(PixelReaders, FourByFourInTileAtSeamsAndWrapped) {
  canvas* c = PatternCanvas();
  UInt32 block[4][4];
  UInt32* rows[4] = {block[0], block[1], block[2], block[3]};
  UInt16 fx = 0, fy = 0;
  for (auto [ix, iy] : {std::pair{50, 60}, {237, 10}, {100, 238}, {496, 296}}) {
    pb_get_tmap_4x4_neighborhood(c, kPlaneImage, Centre(ix + 1) + 0x1234, Centre(iy + 1), rows, &fx, &fy, nullptr, 0);
    EXPECT_EQ(fx, 0x1234);
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(block[r][k], Pattern(iy + r, ix + k)) << ix << "," << iy;
  }
  Tile(c, 2, 70);
  pb_get_tmap_4x4_neighborhood(c, kPlaneImage, Centre(499), Centre(299), rows, &fx, &fy, nullptr, 0);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(block[r][k], load_pixel_layer(c, kPlaneImage, 498 + k, 298 + r));
  // At a pixel's centre the bilinear read is the pixel itself.
  EXPECT_EQ(pb_get_cubic_tmap_alpha(c, Centre(5), Centre(5)), Pattern(5, 5));
  dispose_picture(c);
}

TEST_F(PixelReaders, InterpolationByteByByte) {
  const UInt32 upper[2] = {0x00000000, 0xFF00FF00};
  const UInt32 lower[2] = {0x0000FF00, 0xFF00FF00};
  EXPECT_EQ(interpolate_neighborhood(upper, lower, 0, 0), 0x00000000u);
  EXPECT_EQ(interpolate_neighborhood(upper, lower, 0x4000, 0), 0x7F007F00u);
  EXPECT_EQ(interpolate_neighborhood(upper, lower, 0, 0x4000), 0x00007F00u);
  EXPECT_EQ(interpolate_neighborhood(upper, lower, 0x7FFF, 0x7FFF), 0xFE00FE00u);
}

TEST_F(PixelReaders, InterpolationFollowsTheRuleForAnyBytesAndFractions) {
  // Each byte: left = u0 + ((l0 - u0) x fy x 2) >> 16, right likewise from u1 and l1, then
  // left + ((right - left) x fx x 2) >> 16 (arithmetic shifts), kept to its byte.
  auto rule = [](const UInt32* upper, const UInt32* lower, int fx, int fy) {
    UInt32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      auto byte = [shift](UInt32 w) { return static_cast<int>((w >> shift) & 0xFF); };
      const int left = byte(upper[0]) + (((byte(lower[0]) - byte(upper[0])) * fy * 2) >> 16);
      const int right = byte(upper[1]) + (((byte(lower[1]) - byte(upper[1])) * fy * 2) >> 16);
      out |= static_cast<UInt32>((left + (((right - left) * fx * 2) >> 16)) & 0xFF) << shift;
    }
    return out;
  };
  std::mt19937 random(74);
  // The readers' fractions are below 0x8000; whole 16-bit fractions are interpolated by the same rule.
  const int fractions[] = {0, 1, 0x2000, 0x4000, 0x7FFE, 0x7FFF, 0x8000, 0xC000, 0xFFFF};
  int wrong = 0;
  for (int round = 0; round < 20000; ++round) {
    // Extreme bytes (0, 255) half of the time, any bytes otherwise.
    UInt32 block[4];
    for (UInt32& w : block) w = round % 2 == 0 ? random() : (random() & 0x01010101u) * 0xFF;
    const UInt32 upper[2] = {block[0], block[1]}, lower[2] = {block[2], block[3]};
    const int fx = round < 81 ? fractions[round % 9] : static_cast<int>(random() & 0x7FFF);
    const int fy = round < 81 ? fractions[round / 9] : static_cast<int>(random() & 0x7FFF);
    if (interpolate_neighborhood(upper, lower, static_cast<UInt16>(fx), static_cast<UInt16>(fy)) !=
        rule(upper, lower, fx, fy))
      ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(PixelReaders, HostReadsGiveRealPixelsNotBlack) {
  canvas* c = PatternCanvas();
  EXPECT_EQ(load_pixel_layer_plugin(c, kPlaneImage, 17, 250), Pattern(250, 17));
  // The 4-by-4 interpolation blends the inner four pixels bilinearly: the outer ring never counts.
  UInt32 block[4][4];
  for (auto& row : block)
    for (UInt32& v : row) v = 0xFFFFFFFF;
  block[1][1] = 0x00000000;
  block[1][2] = 0x00FF0000;
  block[2][1] = 0x000000FF;
  block[2][2] = 0x00FF00FF;
  UInt32* rows[4] = {block[0], block[1], block[2], block[3]};
  EXPECT_EQ(interpolate_4x4_neighborhood(rows, 0, 0), 0x00000000u);
  // Halfway both ways: red 255 * 0.5 = 127, blue likewise (15-bit fractions truncate), green and mask 0.
  EXPECT_EQ(interpolate_4x4_neighborhood(rows, 0x8000, 0x8000), 0x007F007Fu);
  // Whole position (5, 7) of the image read through the block reader and interpolated is that pixel.
  UInt32 read[4][4];
  UInt32* read_rows[4] = {read[0], read[1], read[2], read[3]};
  UInt16 fx = 1, fy = 1;
  pb_get_tmap_4x4_neighborhood(c, kPlaneImage, (5 << 16) + 0x8000, (7 << 16) + 0x8000, read_rows, &fx, &fy, nullptr, 0);
  EXPECT_EQ(interpolate_4x4_neighborhood(read_rows, fx, fy), Pattern(7, 5));
  dispose_picture(c);
}

TEST_F(PixelReaders, CompositedNeighbourhoodBlendsVisibleLayers) {
  canvas* c = PatternCanvas(300, 300);
  EXPECT_EQ(pb_get_tmap_composited(c, Centre(20), Centre(30)), Pattern(30, 20) & 0x00FFFFFF);

  layer* f = create_floater(c, 10, 10, 50, 50, false, false, 0xFF000000, false, false, false);
  ASSERT_NE(f, nullptr);
  std::vector<UInt32> red(4, 0x00FF0000);
  for (int y = 0; y < 3; ++y)
    RIP_pb_put(f->image, static_cast<SInt16>(30 - f->offset_v + y), static_cast<SInt16>(19 - f->offset_h), 4,
               red.data());
  EXPECT_EQ(pb_get_tmap_composited(c, Centre(20), Centre(30)), 0x00FF0000u);
  // Outside the floater's bounds, and hidden, the canvas shows.
  EXPECT_EQ(pb_get_tmap_composited(c, Centre(200), Centre(30)), Pattern(30, 200) & 0x00FFFFFF);
  f->attributes |= kCruiserHidden;
  EXPECT_EQ(pb_get_tmap_composited(c, Centre(20), Centre(30)), Pattern(30, 20) & 0x00FFFFFF);
  f->attributes &= ~kCruiserHidden;
  f->opacity = 0;
  EXPECT_EQ(pb_get_tmap_composited(c, Centre(20), Centre(30)), Pattern(30, 20) & 0x00FFFFFF);
  dispose_picture(c);
}

// The settled composited reader answers what pb_get_tmap_composited answers, read by read and in batches:
// inside tiles, at tile seams, at the edges of the picture and of the tile grid and beyond them, in tiles
// never written (not in memory), and on canvases it cannot read straight (with a layer, tiling).
TEST_F(PixelReaders, CompositedSamplerReadsWhatTheCompositedReaderReads) {
  // 500 x 300: three tile columns and two tile rows; the third tile column is never written.
  canvas* c = PatternCanvas(500, 300, 480, 0x00123456);
  const SInt32 xs[] = {-0x7FFF0000, -3 * kOne, 0, 0x4D00, Centre(5) + 0x7FFF, Centre(20) + 0x3000, Centre(238) + 0x6000, Centre(239),
                       Centre(239) + 0x2000, Centre(240) - 1, Centre(241) + 0x9999, Centre(478) + 0xC000,
                       Centre(479) + 0x1234, Centre(480) + 0x8000, Centre(499) - 0x100, Centre(499) + 0x100,
                       503 * kOne, 0x7FFF0000};
  const SInt32 ys[] = {-0x7FFF0000, -2 * kOne, 0x3333, Centre(7) + 0xB000, Centre(30) + 0x5000, Centre(238) + 0x9000, Centre(239),
                       Centre(239) + 0xFFFF, Centre(240) + 0x100, Centre(298) + 0x4000, Centre(299), 252 * kOne,
                       0x7FFF0000};
  const auto expect_same = [&](const char* what) {
    SCOPED_TRACE(what);
    const CompositedSampler sample(c);
    for (SInt32 y : ys) {
      SInt32 points[std::size(xs)][2];
      for (size_t i = 0; i < std::size(xs); ++i) {
        points[i][0] = xs[i];
        points[i][1] = y;
        EXPECT_EQ(sample(xs[i], y), pb_get_tmap_composited(c, xs[i], y)) << xs[i] << ", " << y;
      }
      // A batch longer than kMaxBatch, and batches of every length from one.
      for (size_t n = 1; n <= std::size(xs); ++n) {
        UInt32 out[std::size(xs)];
        sample(points + (std::size(xs) - n), static_cast<int>(n), out);
        for (size_t i = 0; i < n; ++i) {
          const size_t k = std::size(xs) - n + i;
          EXPECT_EQ(out[i], pb_get_tmap_composited(c, xs[k], y)) << n << ": " << xs[k] << ", " << y;
        }
      }
    }
  };
  expect_same("plain");
  Tile(c, 2, 30);
  expect_same("tiled");
  c->wraps = 0;
  layer* f = create_floater(c, 10, 10, 50, 50, false, false, 0xFF000000, false, false, false);
  ASSERT_NE(f, nullptr);
  for (int y = 30; y < 33; ++y)  // red over canvas columns 19 to 22 of rows 30 to 32
    for (int x = 19; x < 23; ++x)
      save_pixel_layer(f, kPlaneImage, static_cast<SInt16>(x - f->offset_h), static_cast<SInt16>(y - f->offset_v),
                       0x00FF0000);
  expect_same("with a layer");
  dispose_picture(c);
}

// The settled single-pixel reader answers what load_pixel_composited answers: inside tiles, on both sides of
// tile seams, at the picture's edges and far beyond them, in tiles never written, and on canvases it cannot
// read straight (tiling, with a layer).
TEST_F(PixelReaders, CompositedPixelReaderReadsWhatTheCompositedReaderReads) {
  const SInt16 xs[] = {-32768, -1, 0, 1, 239, 240, 241, 479, 480, 498, 499, 500, 511, 32767};
  const SInt16 ys[] = {-32768, -2, 0, 7, 239, 240, 298, 299, 300, 32767};
  const auto expect_same = [&](canvas* c, const char* what) {
    SCOPED_TRACE(what);
    const CompositedPixelReader read(c);
    // Asking for the pixels ahead reads nothing: no tile is touched.
    const UInt64 touches = ITile::LRU;
    for (SInt16 y : ys)
      for (SInt16 x : xs) read.Prefetch(x, y);
    EXPECT_EQ(ITile::LRU, touches);
    for (SInt16 y : ys)
      for (SInt16 x : xs) EXPECT_EQ(read(x, y), load_pixel_composited(c, x, y)) << x << ", " << y;
  };
  canvas* part = PatternCanvas(500, 300, 480, 0x00123456);  // the third tile column is never written
  expect_same(part, "partly written");
  dispose_picture(part);
  CheckPlainTiledAndLayered(PatternCanvas(500, 300), expect_same);
}

// The settled reader's batch read answers and touches tiles as its reads one by one: batches longer than one
// reader's batch and of every length, over seams, at and far past the edges, in tiles never written, and on
// canvases it cannot read straight; and batches that lie in one tile once clamped.
TEST_F(PixelReaders, CompositedPixelReaderReadsInBatchesAsOneByOne) {
  const SInt16 xs[] = {-32768, -1, 0, 1, 239, 240, 241, 479, 480, 498, 499, 500, 511, 32767};
  const SInt16 ys[] = {-32768, -2, 0, 7, 239, 240, 298, 299, 300, 32767};
  std::vector<std::array<SInt16, 2>> points;
  for (SInt16 y : ys)
    for (SInt16 x : xs) points.push_back({x, y});
  // Out of order too: the same positions from last to first.
  points.insert(points.end(), points.rbegin(), points.rend());
  // The batches: the first n of them, and batches in one tile once clamped (the first tile's corners and pixels
  // clamped into it, the last row's tiles up to and past the canvas's far corner, a tile never written, and
  // one position alone).
  std::vector<std::vector<std::array<SInt16, 2>>> batches;
  for (size_t n : {size_t{1}, size_t{5}, size_t{63}, size_t{64}, size_t{65}, points.size()})
    batches.emplace_back(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n));
  batches.push_back({{0, 0}, {239, 239}, {-5, 17}, {100, -32768}, {7, 7}, {239, 0}});
  batches.push_back({{240, 240}, {479, 299}, {300, 32767}, {250, 260}});
  batches.push_back({{480, 240}, {499, 299}, {32767, 32767}, {490, 250}});
  batches.push_back({{480, 0}, {499, 239}, {600, 10}, {485, 5}});
  batches.push_back({{241, 250}});
  const auto expect_same = [&](canvas* c, const char* what) {
    SCOPED_TRACE(what);
    const CompositedPixelReader read(c);
    for (const auto& batch : batches) {
      const size_t n = batch.size();
      SCOPED_TRACE(testing::Message() << n << " from " << batch[0][0] << ", " << batch[0][1]);
      UInt64 before = ITile::LRU;
      std::vector<UInt32> expected;
      for (const auto& p : batch) expected.push_back(read(p[0], p[1]));
      const UInt64 touches = ITile::LRU - before;
      const std::vector<SInt64> expected_stamps = TileStamps(c, before);
      before = ITile::LRU;
      std::vector<UInt32> got(n + 1, 0xDEADBEEF);
      read(reinterpret_cast<const SInt16(*)[2]>(batch.data()), static_cast<int>(n), got.data());
      EXPECT_EQ(ITile::LRU - before, touches);
      EXPECT_EQ(TileStamps(c, before), expected_stamps);
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(got[i], expected[i]) << batch[i][0] << ", " << batch[i][1];
      EXPECT_EQ(got[n], 0xDEADBEEF);  // nothing past the reads is written
    }
  };
  canvas* part = PatternCanvas(500, 300, 480, 0x00123456);  // the third tile column is never written
  expect_same(part, "partly written");
  dispose_picture(part);
  CheckPlainTiledAndLayered(PatternCanvas(500, 300), expect_same);
}

// The mean of five pixels rounds each channel's sum as (sum + 2) / 5 and drops the mask byte.
TEST(MeanOfFive, RoundsEachChannelAndDropsTheMask) {
  const struct {
    UInt32 pixels[5];
    UInt32 mean;
  } cases[] = {
      {{0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF}, 0x00FFFFFF},  // 1275 + 2 = 1277, / 5 = 255
      {{0x00020301, 0, 0, 0, 0}, 0x00000100},     // red 2 + 2 = 4 -> 0, green 3 + 2 = 5 -> 1, blue 1 + 2 -> 0
      {{0xFF000000, 0xFF000000, 0x7F000000, 0, 0}, 0},  // the mask bytes count nowhere
      {{0x00FF0000, 0x00FF0000, 0x0000FF00, 0x00000001, 0x00000001}, 0x00663300},  // 512/5, 257/5, 4/5
  };
  for (const auto& c : cases) EXPECT_EQ(mean_of_five(c.pixels), c.mean) << std::hex << c.mean;
}

// A hair's pickup reads five blocks in a cross about its tip. All in one tile they are read with one tile
// lookup, which touches the tile once: the reads stay what the composited reader answers, the tile becomes
// the pool's most recently touched, and a cross over a seam or into a tile not in memory still reads right.
TEST_F(PixelReaders, CompositedSamplerReadsACrossOfBlocksInOneTile) {
  canvas* c = PatternCanvas(500, 300, 480, 0x00123456);  // the third tile column is never written
  const CompositedSampler sample(c);
  const struct {
    int x, y, spread;
  } crosses[] = {{20, 30, 3}, {120, 200, 1}, {0, 0, 2}, {236, 100, 2}, {239, 239, 1}, {100, 237, 4}, {470, 150, 3},
                 {490, 280, 2}, {499, 299, 5},
                 // Across seams, its blocks in two or four tiles, some on a seam: read tile by tile.
                 {242, 241, 3}, {238, 120, 6}, {120, 238, 1}, {241, 10, 2}, {240, 240, 2},
                 // Across into the tile column not in memory.
                 {478, 150, 3}, {479, 299, 1}};
  for (const auto& t : crosses) {
    SCOPED_TRACE(::testing::Message() << t.x << ", " << t.y << " by " << t.spread);
    const SInt32 x = Centre(t.x) + 0x2400, y = Centre(t.y) + 0x6100, s = t.spread * kOne;
    const SInt32 points[5][2] = {{x, y}, {x - s, y}, {x + s, y}, {x, y - s}, {x, y + s}};
    const UInt64 before = ITile::LRU;
    UInt32 out[5];
    sample(points, 5, out);
    const ITile* tile = c->image->GetTileControl((t.y / kTileSize) * c->image->GetXTiles() + t.x / kTileSize)->GetTile();
    if (tile != nullptr) {
      EXPECT_GE(tile->GetLRU(), before);
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], pb_get_tmap_composited(c, points[i][0], points[i][1])) << i;
    // The cross read answers the same, the tip's column and row given once.
    UInt32 cross[5];
    sample.Cross(x, y, x - s, x + s, y - s, y + s, cross);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cross[i], out[i]) << i;
    // The mean of the cross, summed without packing each read, is the mean of those reads.
    EXPECT_EQ(sample.CrossMean(x, y, x - s, x + s, y - s, y + s), mean_of_five(out));
  }
  dispose_picture(c);
}

#if defined(__SSE2__)
// The cross mean of corners in lanes works the usual cross inline and hands any other to the six-position
// form: both answer alike and touch tiles alike (as often, and each tile last at the same touch), for crosses
// in one tile, over seams, into the tile not in memory, clamped at the canvas's edges, far outside it, out of
// order (first past the middle or last before it), on a tiling canvas, on one with a layer and on canvases of
// one pixel's width or height.
TEST_F(PixelReaders, CompositedSamplerCrossMeanInLanesAnswersAsTheSixPositions) {
  const SInt32 middles[] = {-0x7FFF0000,
                            -3 * kOne,
                            0,
                            0x8000,
                            Centre(5) + 0x7FFF,
                            Centre(20) + 0x3000,
                            Centre(238) + 0x6000,
                            Centre(239),
                            Centre(240) - 1,
                            Centre(241) + 0x9999,
                            Centre(298) + 0x4000,
                            Centre(299),
                            Centre(478) + 0xC000,
                            Centre(499) + 0x100,
                            503 * kOne,
                            0x7FFF0000};
  // (first, last) offsets from the middle, the same across and down or not.
  const struct {
    SInt32 before_x, after_x, before_y, after_y;
  } reaches[] = {{kOne, kOne, kOne, kOne},
                 {3 * kOne + 0x1234, 3 * kOne + 0x1234, 2 * kOne, 5 * kOne},
                 {0, 0, 0, 0},
                 {-kOne, kOne, kOne, kOne},
                 {kOne, -2 * kOne, kOne, kOne},
                 {kOne, kOne, -kOne, kOne},
                 {kOne, kOne, kOne, -0x100},
                 {0x7FFF, 0x8001, 0x8000, 0x7FFF},
                 {200 * kOne, 200 * kOne, 5 * kOne, 5 * kOne}};
  const auto expect_same = [&](canvas* c, const char* what) {
    SCOPED_TRACE(what);
    const CompositedSampler sample(c);
    for (SInt32 x : middles)
      for (SInt32 y : middles)
        for (const auto& r : reaches) {
          // Positions whose corner (half a pixel less) falls outside the 32-bit range are not asked for.
          const SInt64 spans[4] = {SInt64{x} - r.before_x, SInt64{x} + r.after_x, SInt64{y} - r.before_y,
                                   SInt64{y} + r.after_y};
          if (std::any_of(std::begin(spans), std::end(spans),
                          [](SInt64 v) { return v - 0x8000 < INT32_MIN || v > INT32_MAX; }))
            continue;
          const SInt32 left = static_cast<SInt32>(spans[0]), right = static_cast<SInt32>(spans[1]),
                       top = static_cast<SInt32>(spans[2]), bottom = static_cast<SInt32>(spans[3]);
          // A read may bring a tile into memory, which changes how the next read goes: both forms are
          // compared after a first read.
          sample.CrossMean(x, y, left, right, top, bottom);
          const UInt64 before = ITile::LRU;
          const UInt32 expected = sample.CrossMean(x, y, left, right, top, bottom);
          const UInt64 touches = ITile::LRU - before;
          const std::vector<SInt64> expected_stamps = TileStamps(c, before);
          const __m128i half = _mm_set1_epi32(0x8000);
          const UInt32 got = sample.CrossMeanOfCorners(
              _mm_sub_epi32(_mm_setr_epi32(x, y, 0, 0), half), _mm_sub_epi32(_mm_setr_epi32(left, top, -1, -1), half),
              _mm_sub_epi32(_mm_setr_epi32(right, bottom, 0x7FFFFFFF, 0), half));
          EXPECT_EQ(got, expected) << x << ", " << y << " from " << left << ", " << top << " to " << right << ", "
                                   << bottom;
          EXPECT_EQ(ITile::LRU - before - touches, touches) << x << ", " << y;
          EXPECT_EQ(TileStamps(c, before + touches), expected_stamps) << x << ", " << y;
        }
  };
  // The third tile column is never written.
  CheckPlainTiledAndLayered(PatternCanvas(500, 300, 480, 0x00123456), expect_same);
  for (const auto& [width, height] : {std::pair<SInt16, SInt16>{1, 300}, {500, 1}, {1, 1}, {241, 2}}) {
    canvas* c = PatternCanvas(width, height);
    expect_same(c, "narrow");
    dispose_picture(c);
  }
}

// Asking the cache for blocks ahead of their reads touches no tile and brings none into memory, whatever the
// rectangle: inside one tile, over seams, over the tile not in memory, past every edge, empty or reversed.
TEST_F(PixelReaders, CompositedSamplerPrefetchTouchesNothing) {
  // 500 x 300: three tile columns and two tile rows; the third tile column is never written.
  canvas* c = PatternCanvas(500, 300, 480, 0x00123456);
  const CompositedSampler sample(c);
  ASSERT_TRUE(sample.reads_own_plane());
  const struct {
    SInt32 left, top, right, bottom;
  } rectangles[] = {{10, 20, 40, 50},     {230, 230, 250, 250}, {470, 5, 499, 299},       {-30, -30, 5, 5},
                    {490, 290, 800, 700}, {0, 0, 499, 299},     {-5000, -5000, -10, -10}, {600, 400, 900, 900},
                    {40, 50, 10, 20},     {239, 0, 240, 299}};
  const std::vector<const ITile*> before = TilesOf(c);
  ASSERT_EQ(before[2], nullptr);
  for (const auto& r : rectangles) {
    const UInt64 touches = ITile::LRU;
    sample.Prefetch(r.left, r.top, r.right, r.bottom);
    EXPECT_EQ(ITile::LRU, touches) << r.left << ", " << r.top << " to " << r.right << ", " << r.bottom;
    EXPECT_EQ(TilesOf(c), before) << r.left << ", " << r.top << " to " << r.right << ", " << r.bottom;
  }
  dispose_picture(c);
}

// Asking the cache for a neighbourhood's rows ahead of its read touches no tile and brings none into memory,
// wherever the position lies: inside a tile, on its seams and first and last rows, in the tile not in memory,
// past every edge and at the ends of the 16.16 range; on a canvas as it is, tiling and with a layer.
TEST_F(PixelReaders, NeighbourhoodPrefetchTouchesNothing) {
  const SInt32 xs[] = {INT32_MIN, -kOne, 0, Centre(10), Centre(239), Centre(240), Centre(485), Centre(499),
                       Centre(700), INT32_MAX};
  const SInt32 ys[] = {INT32_MIN, -kOne, 0, Centre(1), Centre(120), Centre(238), Centre(239), Centre(240),
                       Centre(299), INT32_MAX};
  const SInt32 rows[] = {0, 2, 300};
  const auto expect_untouched = [&](canvas* c, const char* what) {
    const std::vector<const ITile*> before = TilesOf(c);
    ASSERT_EQ(before[2], nullptr) << what;
    const UInt64 touches = ITile::LRU;
    for (SInt32 y : ys)
      for (SInt32 x : xs)
        for (SInt32 n : rows) pb_prefetch_tmap_neighborhood(c, x, y, n);
    EXPECT_EQ(ITile::LRU, touches) << what;
    EXPECT_EQ(TilesOf(c), before) << what;
  };
  // 500 x 300: three tile columns and two tile rows; the third tile column is never written.
  CheckPlainTiledAndLayered(PatternCanvas(500, 300, 480, 0x00123456), expect_untouched);
}

// The wide cross means of eight crosses, lanes[j][k] being value j (middle column and row, first column and row,
// last column and row) of cross k; cross 2 j goes in lane j and cross 2 j + 1 in lane 4 + j.
__attribute__((target("avx2"))) void WideCrossMeans(const CompositedSampler& sample, const SInt32 (&lanes)[6][8],
                                                    SInt32* out) {
  const auto load = [&lanes](int j) __attribute__((target("avx2"))) {
    const SInt32(&v)[8] = lanes[j];
    return _mm256_setr_epi32(v[0], v[2], v[4], v[6], v[1], v[3], v[5], v[7]);
  };
  const __m256i columns[3] = {load(0), load(2), load(4)}, rows[3] = {load(1), load(3), load(5)};
  sample.CrossMeansOfCorners(columns, rows, out);
}

// The cross means of up to four crosses in lanes answer lane by lane as the cross mean of corners does, and
// touch tiles alike: crosses mixed in groups of one to four, usual ones in one tile beside ones over seams,
// into the tile not in memory, clamped at the canvas's edges, far outside it and out of order. So do the
// wide lanes' eight at a time, where the processor has them.
TEST_F(PixelReaders, CompositedSamplerCrossMeansInGroupsAnswerAsOneByOne) {
  const bool allowed = SetWideLanes(true);
  const bool wide = WideLanes();
  SetWideLanes(allowed);
  const SInt32 middles[] = {-3 * kOne,     0,           Centre(7) + 0x1234, Centre(120) + 0xFFFF, Centre(237) + 0x8000,
                            Centre(239),   Centre(241), Centre(298) + 0x4000, Centre(299),          Centre(479) + 0x100,
                            Centre(499),   600 * kOne};
  // (first, last) offsets from the middle across and down.
  const struct {
    SInt32 before_x, after_x, before_y, after_y;
  } reaches[] = {{kOne, kOne, kOne, kOne},
                 {2 * kOne + 0x4321, 2 * kOne + 0x4321, 3 * kOne, kOne},
                 {0, 0, 0, 0},
                 {-kOne, kOne, kOne, kOne},
                 {kOne, kOne, kOne, -0x100},
                 {200 * kOne, 200 * kOne, 5 * kOne, 5 * kOne}};
  const auto expect_same = [&](canvas* c, const char* what) {
    SCOPED_TRACE(what);
    const CompositedSampler sample(c);
    // Each cross as its middle, first and last corners (less half a pixel), across and down.
    std::vector<std::array<SInt32, 6>> crosses;
    for (SInt32 x : middles)
      for (SInt32 y : middles)
        for (const auto& r : reaches)
          crosses.push_back({x - 0x8000, y - 0x8000, x - r.before_x - 0x8000, y - r.before_y - 0x8000,
                             x + r.after_x - 0x8000, y + r.after_y - 0x8000});
    const auto one = [&](const std::array<SInt32, 6>& v) {
      return sample.CrossMeanOfCorners(_mm_setr_epi32(v[0], v[1], 0, 0), _mm_setr_epi32(v[2], v[3], 0, 0),
                                       _mm_setr_epi32(v[4], v[5], 0, 0));
    };
    size_t at = 0;
    for (int count = 1; at < crosses.size(); count = count % 4 + 1) {
      count = static_cast<int>(std::min<size_t>(static_cast<size_t>(count), crosses.size() - at));
      SInt32 lanes[6][4] = {};
      for (int k = 0; k < count; ++k)
        for (int j = 0; j < 6; ++j) lanes[j][k] = crosses[at + static_cast<size_t>(k)][static_cast<size_t>(j)];
      // A read may bring a tile into memory: both forms are compared after a first read.
      for (int k = 0; k < count; ++k) one(crosses[at + static_cast<size_t>(k)]);
      UInt64 before = ITile::LRU;
      SInt32 expected[4] = {};
      for (int k = 0; k < count; ++k) expected[k] = static_cast<SInt32>(one(crosses[at + static_cast<size_t>(k)]));
      const UInt64 touches = ITile::LRU - before;
      const auto load = [&lanes](int j) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[j])); };
      const __m128i columns[3] = {load(0), load(2), load(4)}, rows[3] = {load(1), load(3), load(5)};
      SInt32 got[4] = {-1, -1, -1, -1};
      before = ITile::LRU;
      sample.CrossMeansOfCorners(columns, rows, count, got);
      EXPECT_EQ(ITile::LRU - before, touches) << "group at " << at;
      for (int k = 0; k < count; ++k) EXPECT_EQ(got[k], expected[k]) << "cross " << at + static_cast<size_t>(k);
      // Nothing past the group is written.
      for (int k = count; k < 4; ++k) EXPECT_EQ(got[k], -1);
      at += static_cast<size_t>(count);
    }
    // Eight at a time, from every fourth cross: each pair that the wide form blends together lies in tiles
    // alike and otherwise.
    for (at = 0; wide && at + 8 <= crosses.size(); at += 4) {
      SInt32 lanes[6][8];
      for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 6; ++j) lanes[j][k] = crosses[at + static_cast<size_t>(k)][static_cast<size_t>(j)];
      for (int k = 0; k < 8; ++k) one(crosses[at + static_cast<size_t>(k)]);
      UInt64 before = ITile::LRU;
      SInt32 expected[8];
      for (int k = 0; k < 8; ++k) expected[k] = static_cast<SInt32>(one(crosses[at + static_cast<size_t>(k)]));
      const UInt64 touches = ITile::LRU - before;
      SInt32 got[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
      before = ITile::LRU;
      WideCrossMeans(sample, lanes, got);
      EXPECT_EQ(ITile::LRU - before, touches) << "eight at " << at;
      for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], expected[k]) << "cross " << at + static_cast<size_t>(k);
      EXPECT_EQ(got[8], -1);
    }
  };
  // The third tile column is never written.
  CheckPlainTiledAndLayered(PatternCanvas(500, 300, 480, 0x00123456), expect_same);
  for (const auto& [width, height] : {std::pair<SInt16, SInt16>{1, 300}, {241, 2}}) {
    canvas* c = PatternCanvas(width, height);
    expect_same(c, "narrow");
    dispose_picture(c);
  }
}

// The wide lanes' usual group, all eight crosses in one tile, is read through one lookup of it: the means and the
// tiles' touches stay what the crosses one by one give, in a written tile, in one never written, and with one
// cross of the eight in the next tile or over a seam.
TEST_F(PixelReaders, CompositedSamplerEightCrossesInOneTileAnswerAsOneByOne) {
  const bool allowed = SetWideLanes(true);
  const bool wide = WideLanes();
  SetWideLanes(allowed);
  if (!wide) GTEST_SKIP() << "no wide lanes";
  canvas* c = PatternCanvas(500, 300, 480, 0x00123456);  // the third tile column is never written
  const CompositedSampler sample(c);
  // Eight tips (pixel, fraction) about a tile's corner (column, row), each cross reaching `reach` pixels.
  const struct {
    const char* what;
    int column, row, reach;
    int step;         // the first seven tips' columns from the corner: 4, 4 + step, ...
    int last_column;  // the last tip's column from the corner
  } groups[] = {{"first tile", 0, 0, 2, 3, 30},
                {"inner tile", 240, 240, 3, 3, 50},
                {"never written", 480, 40, 2, 1, 9},
                {"last in the next tile", 200, 10, 2, 3, 45},
                {"last over a seam", 200, 10, 2, 3, 38}};
  for (const auto& g : groups) {
    SCOPED_TRACE(g.what);
    SInt32 lanes[6][8];
    for (int k = 0; k < 8; ++k) {
      const SInt32 x = Centre(g.column + (k == 7 ? g.last_column : 4 + g.step * k)) + 0x1111 * k;
      const SInt32 y = Centre(g.row + 5 + 2 * k) + 0x2345 * (7 - k);
      const SInt32 r = g.reach * kOne + 0x800 * k;
      const SInt32 v[6] = {x, y, x - r, y - r, x + r, y + r};
      for (int j = 0; j < 6; ++j) lanes[j][k] = v[j] - 0x8000;
    }
    const auto one = [&](int k) {
      return static_cast<SInt32>(sample.CrossMeanOfCorners(_mm_setr_epi32(lanes[0][k], lanes[1][k], 0, 0),
                                                           _mm_setr_epi32(lanes[2][k], lanes[3][k], 0, 0),
                                                           _mm_setr_epi32(lanes[4][k], lanes[5][k], 0, 0)));
    };
    // A read may bring a tile into memory: both forms are compared after a first read.
    for (int k = 0; k < 8; ++k) one(k);
    UInt64 before = ITile::LRU;
    SInt32 expected[8];
    for (int k = 0; k < 8; ++k) expected[k] = one(k);
    const UInt64 touches = ITile::LRU - before;
    const ITile* tile = c->image->GetTileControl((g.row / kTileSize) * c->image->GetXTiles() + g.column / kTileSize)
                            ->GetTile();
    const UInt64 stamp = tile != nullptr ? tile->GetLRU() - before : 0;
    SInt32 got[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    before = ITile::LRU;
    WideCrossMeans(sample, lanes, got);
    EXPECT_EQ(ITile::LRU - before, touches);
    if (tile != nullptr) {
      EXPECT_EQ(tile->GetLRU() - before, stamp);
    }
    for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], expected[k]) << "cross " << k;
    EXPECT_EQ(got[8], -1);
  }
  dispose_picture(c);
}
#endif

TEST_F(PixelReaders, DyeAverageWithTestTables) {
  canvas* c = MakeCanvas(40, 40, 0x00000000);
  // Identity tables: the dye average becomes a plain rounded average.
  static SInt16 absorption[256];
  static UInt8 density[10000];
  for (int i = 0; i < 256; ++i) absorption[i] = static_cast<SInt16>(i);
  for (int i = 0; i < 10000; ++i) density[i] = static_cast<UInt8>(i > 255 ? 255 : i);
  BSR.absorption_table = absorption;
  BSR.density_table = density;
  const UInt32 px[5][3] = {{9, 10, 0x00102030}, {11, 10, 0x00204060}, {10, 9, 0x00000000},
                           {10, 11, 0x00FFFFFF}, {10, 10, 0x00010203}};
  for (const auto& p : px) {
    UInt32 v = p[2];
    RIP_pb_put(c->image, static_cast<SInt16>(p[1]), static_cast<SInt16>(p[0]), 1, &v);
  }
  EXPECT_EQ(load_median_dye_pixel(c, kPlaneImage, 10, 10, 0x10000), 0x00010203u);
  const UInt32 r = (0x10 + 0x20 + 0 + 0xFF + 1 + 3) / 5, g = (0x20 + 0x40 + 0xFF + 2 + 3) / 5,
               b = (0x30 + 0x60 + 0xFF + 3 + 3) / 5;
  EXPECT_EQ(load_median_dye_pixel(c, kPlaneImage, 10, 10, 0x20000), r << 16 | g << 8 | b);

  // Limited by a mask: grey from the mask value.
  user_mask* m = new_user_mask(c, c, TKdStringUTF8("limit"));
  ASSERT_NE(m, nullptr);
  mask_entry entry;
  entry.type = mask_type_user;
  entry.mask = m;
  main_drawing_mask = &entry;
  EXPECT_EQ(load_median_dye_pixel(c, kPlaneImage, 10, 10, 0x10000), 0x00000000u);
  Rect cleared{0, 0, 20, 20};
  ASSERT_TRUE(clear_user_mask_rect(m, &cleared));
  EXPECT_EQ(load_median_dye_pixel(c, kPlaneImage, 10, 10, 0x10000), 0x00FFFFFFu);
  EXPECT_EQ(load_median_dye_pixel(c, kPlaneImage, 10, 10, 0x20000), 0x00FFFFFFu);
  main_drawing_mask = nullptr;

  // The picture being painted holds transparency-encoded pixels.
  UInt32 encoded = 0x80204060;
  RIP_pb_put(c->image, 3, 3, 1, &encoded);
  main_drawing_picture = c;
  BSR.into_layer = 1;
  // Mask 0x80 = 128: each channel is 255 - (((255 - stored) * 127 * 257 + 0x8000) >> 16), so
  // red 0x20: 255 - (7,311,265 >> 16) = 255 - 111 = 144; green 0x40: 255 - (6,266,817 >> 16) = 255 - 95 = 160;
  // blue 0x60: 255 - (5,222,369 >> 16) = 255 - 79 = 176. The result has mask byte 0.
  EXPECT_EQ(load_median_dye_pixel(c, kPlaneImage, 3, 3, 0), 0x0090A0B0u);
  dispose_picture(c);
}

TEST_F(PixelReaders, CmykSamplesClampEachChannel) {
  UInt32 out = 0;
  f_mask = 0;
  make_RGB_pixel_from_CMYK(&out, 300, 0, -5, 10);
  EXPECT_EQ(out, 0x0000F5FAu);
  make_RGB_pixel_from_CMYK(&out, 0, 0, 0, -20);
  EXPECT_EQ(out, 0x00FFFFFFu);
  f_mask = 0xFF000000;
  make_RGB_pixel_from_CMYK(&out, 255, 255, 255, 300);
  EXPECT_EQ(out, 0xFF000000u);
  f_mask = 0;
}

// The readers that read the picture itself (a transparent or missing layer never reads as opaque black).
TEST_F(PixelReaders, BilinearReadsKeepTheMaskByte) {
  canvas* c = MakeCanvas(100, 100, 0x00FFFFFF);
  const UInt32 upper[2] = {0x00000000, 0x80FF4020};
  const UInt32 lower[2] = {0x00000000, 0x80FF4020};
  RIP_pb_put(c->image, 20, 10, 2, const_cast<UInt32*>(upper));
  RIP_pb_put(c->image, 21, 10, 2, const_cast<UInt32*>(lower));
  // Halfway between columns 10 and 11 on row 20: fx = 0x8000 / 2 = 0x4000, fy = 0; each byte is
  // u0 + (((u1 - u0) x 0x4000 x 2) >> 16): 0x80 / 2 = 0x40, 0xFF / 2 = 0x7F, 0x40 / 2 = 0x20, 0x20 / 2 = 0x10.
  const SInt32 x = Centre(10) + 0x8000, y = Centre(20);
  EXPECT_EQ(pb_get_tmap(c, x, y), 0x407F2010u);
  EXPECT_EQ(pb_get_cubic_tmap_alpha(c, x, y), 0x407F2010u);
  EXPECT_EQ(pb_get_tmap(c, Centre(11), Centre(21)), 0x80FF4020u) << "a pixel centre reads the pixel";
  EXPECT_EQ(pb_get_tmap(nullptr, x, y), 0u);
  dispose_picture(c);
}

TEST_F(PixelReaders, DepthReadsAreSixteenBitHeightsOrFlat) {
  canvas* c = MakeCanvas(100, 100, 0x00FFFFFF);
  EXPECT_EQ(pb_get_tmap_dd(c, Centre(10), Centre(20)), 0x8000u) << "no depth plane: flat";
  EXPECT_EQ(load_averaged_pixel_depth(c, 10, 10, 0x40000), 0x8000u);
  ASSERT_TRUE(picture_database::new_database(c->depth_db, c, 100, 100, 0x8000, tile_data_depth, true, 0, 0));
  // Heights 0x1000, 0x3000 over 0x5000, 0x7000; the upper 16 bits of each word are not part of it.
  const UInt32 upper[2] = {0xABCD1000, 0x00013000};
  const UInt32 lower[2] = {0x00005000, 0xFFFF7000};
  RIP_pb_put(c->depth_db, 20, 10, 2, const_cast<UInt32*>(upper));
  RIP_pb_put(c->depth_db, 21, 10, 2, const_cast<UInt32*>(lower));
  // fx = 0x4000 (half a pixel), fy = 0x2000 (a quarter): left = 0x1000 + ((0x4000 x 0x2000 x 2) >> 16) =
  // 0x2000, right = 0x3000 + 0x1000 = 0x4000, result 0x2000 + ((0x2000 x 0x4000 x 2) >> 16) = 0x3000.
  EXPECT_EQ(pb_get_tmap_dd(c, Centre(10) + 0x8000, Centre(20) + 0x4000), 0x3000u);

  // Five heights about (50, 50) at d = (0x40000 / 2 + 0x8000) >> 16 = 2: (100 + 200 + 300 + 400 + 1000 + 3)
  // / 5 = 400; below 1.5 pixels only the centre.
  const std::pair<std::pair<int, int>, UInt32> heights[] = {
      {{50, 50}, 0x12340064}, {{48, 50}, 200}, {{52, 50}, 300}, {{50, 48}, 400}, {{50, 52}, 1000}};
  for (auto [at, h] : heights) {
    UInt32 v = h;
    RIP_pb_put(c->depth_db, static_cast<SInt16>(at.second), static_cast<SInt16>(at.first), 1, &v);
  }
  EXPECT_EQ(load_averaged_pixel_depth(c, 50, 50, 0x40000), 400u);
  EXPECT_EQ(load_averaged_pixel_depth(c, 50, 50, 0x10000), 100u);
  dispose_picture(c);
}

TEST_F(PixelReaders, SinglePixelsAtCanvasPositions) {
  canvas* c = PatternCanvas(300, 300);
  EXPECT_EQ(load_pixel(c, 12, 34), Pattern(34, 12));
  EXPECT_EQ(load_pixel(c, -5, 400), Pattern(299, 0)) << "clamped into the picture";
  layer* f = create_floater(c, 10, 10, 50, 50, false, false, 0xFF000000, false, false, false);
  ASSERT_NE(f, nullptr);
  // Canvas (20, 30) is the layer's pixel (20 - offset_h, 30 - offset_v).
  UInt32 v = 0x00ABCDEF;
  RIP_pb_put(f->image, static_cast<SInt16>(30 - f->offset_v), static_cast<SInt16>(20 - f->offset_h), 1, &v);
  EXPECT_EQ(load_pixel(f, 20, 30), 0x00ABCDEFu);
  EXPECT_EQ(load_pixel(nullptr, 1, 1), 0u);
  dispose_picture(c);
}

TEST_F(PixelReaders, BelowAFloaterTheCanvasShowsAndTheLayerCombinesOverIt) {
  canvas* c = PatternCanvas(300, 300);
  layer* f = create_floater(c, 10, 10, 50, 50, false, false, 0xFF000000, false, false, false);
  ASSERT_NE(f, nullptr);
  std::vector<UInt32> red(4, 0x00FF0000);
  for (int y = 0; y < 3; ++y)
    RIP_pb_put(f->image, static_cast<SInt16>(30 - f->offset_v + y), static_cast<SInt16>(19 - f->offset_h), 4,
               red.data());
  const UInt32 canvas_pixel = Pattern(30, 20) & 0x00FFFFFF;
  ASSERT_EQ(pb_get_tmap_composited(c, Centre(20), Centre(30)), 0x00FF0000u) << "the floater shows from above";
  EXPECT_EQ(pb_get_tmap_composited_below_floater(c, f, Centre(20), Centre(30)), canvas_pixel);
  EXPECT_EQ(load_pixel_composited_below_floater(c, f, 20, 30), load_pixel_composited(c, 20, 30));
  UInt32 row[3] = {};
  pb_get_composited_below_floater(c, f, 30, 19, 3, row);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(row[i], Pattern(30, 19 + i) & 0x00FFFFFF) << i;

  // The layer's compositing: a transparent layer pixel (mask 255) leaves the backdrop, never black; an
  // opaque one (mask 0) at full opacity replaces it.
  UInt32 backdrop = 0x00123456, transparent = 0xFF000000;
  pixel_combine(f, &backdrop, &transparent);
  EXPECT_EQ(backdrop & 0x00FFFFFF, 0x00123456u);
  UInt32 opaque = 0x00FF0000;
  pixel_combine(f, &backdrop, &opaque);
  EXPECT_EQ(backdrop & 0x00FFFFFF, 0x00FF0000u);
  dispose_picture(c);
}

TEST_F(PixelReaders, DyeSampleOfATransparentLayerPixelIsTheCanvasBelowNotBlack) {
  canvas* c = PatternCanvas(300, 300);
  layer* f = create_floater(c, 10, 10, 50, 50, false, false, 0xFF000000, false, false, false);
  ASSERT_NE(f, nullptr);
  main_drawing_buffer = c;
  main_drawing_picture = f;
  BSR.sample_canvas = 1;
  // Layer pixel (lx, ly) lies over canvas (lx + offset_h, ly + offset_v); it is fully transparent there.
  const int lx = 30 - f->offset_h, ly = 25 - f->offset_v;
  EXPECT_EQ(load_median_dye_pixel(f, kPlaneImage, static_cast<SInt16>(lx), static_cast<SInt16>(ly), 0),
            Pattern(25, 30) & 0x00FFFFFF);
  // An opaque layer pixel is its own sample.
  UInt32 v = 0x00405060;
  RIP_pb_put(f->image, static_cast<SInt16>(ly), static_cast<SInt16>(lx), 1, &v);
  EXPECT_EQ(load_median_dye_pixel(f, kPlaneImage, static_cast<SInt16>(lx), static_cast<SInt16>(ly), 0), 0x00405060u);
  dispose_picture(c);
}
