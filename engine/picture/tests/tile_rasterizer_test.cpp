#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/picture/display/tile_rasterizer.h"
#include "engine/picture/model/canvas_transforms.h"
#include "engine/picture/tests/tile_pool_fixture.h"
#include "engine/picture/tests/tiled_picture.h"

namespace {

constexpr SInt32 F(double v) { return static_cast<SInt32>(v * 65536.0); }
constexpr UInt32 kBackground = 0x00606060;
constexpr UInt32 kNeverShown = 0xDEAD0000;  // tile words beyond the picture's own size

using display_fixture::TiledPicture;
using display_fixture::ViewTransforms;

// A picture whose word at (x, y) is Pattern(y, x); tile words beyond its own size are kNeverShown.
TiledPicture PatternPicture(int width, int height) {
  return TiledPicture(width, height, [&](int c, int r, int x, int y) {
    const int px = c * 240 + x, py = r * 240 + y;
    return px < width && py < height ? Pattern(py, px) : kNeverShown;
  });
}

// Draws the picture's visible tiles into a buffer covering `window`, as the display does.
std::vector<UInt32> Render(const TiledPicture& pic, const CanvasTransforms& t, const Rect& window, SInt16 mode) {
  const int w = window.right - window.left, h = window.bottom - window.top;
  std::vector<UInt32> buffer(static_cast<size_t>(w) * h, kBackground);
  display_fixture::DrawTiles(pic, t, window, mode, buffer.data());
  return buffer;
}

// What each window pixel must show: the picture pixel under its source point, or the background.
std::vector<UInt32> Reference(const TiledPicture& pic, const CanvasTransforms& t, const Rect& window) {
  const int w = window.right - window.left, h = window.bottom - window.top;
  std::vector<UInt32> out(static_cast<size_t>(w) * h, kBackground);
  for (int r = window.top; r < window.bottom; ++r)
    for (int c = window.left; c < window.right; ++c) {
      const Point p{static_cast<SInt16>(r), static_cast<SInt16>(c)};
      SInt32 src[2];
      t.window_point_to_picture_fixed(&p, src);
      const int x = src[0] >> 16, y = src[1] >> 16;
      if (src[0] >= 0 && src[1] >= 0 && x < pic.width && y < pic.height)
        out[(r - window.top) * w + (c - window.left)] = Pattern(y, x);
    }
  return out;
}

}  // namespace

TEST(RasterizeTile, ZoomOneCopiesEveryPixelExactly) {
  const TiledPicture pic = PatternPicture(600, 500);
  // Picture pixel (x, y) at window (x - 50, y - 30); the window shows past the picture's right and bottom.
  const CanvasTransforms t = ViewTransforms(1.0, 0.0, 300, 250, 250, 220);
  const Rect window{0, 0, 520, 600};
  const std::vector<UInt32> shown = Render(pic, t, window, kRasterizeTilePixels);
  for (int r = 0; r < 520; ++r)
    for (int c = 0; c < 600; ++c) {
      const int x = c + 50, y = r + 30;
      const UInt32 want = x < 600 && y < 500 ? Pattern(y, x) : kBackground;
      ASSERT_EQ(shown[r * 600 + c], want) << r << "," << c;
    }

  // Every row of a zoom-1 view is one source row.
  std::vector<UInt32> row(100);
  UInt32* first;
  SInt16 count, kind;
  SInt32 rx, ry;
  DetermineRotatedPixelExtents(row.data(), row.data() + 100, F(-10), F(5), 0x10000, 0, 0, 0, F(240), F(240), first,
                               count, rx, ry, kind);
  EXPECT_EQ(kind, kRunAlongRow);
  EXPECT_EQ(first, row.data() + 10);
  EXPECT_EQ(count, 90);
  EXPECT_EQ(rx, 0);
}

TEST(RasterizeTile, EveryViewShowsTheReferencePixels) {
  const TiledPicture pic = PatternPicture(700, 530);
  struct Case {
    double zoom, degrees;
    SInt32 nudge;
  };
  // Zooms in and out, quarter turns (rows along a source column) and free rotations. Zoomed out with the
  // source points a unit off whole pixels, a row can approach a tile edge closer than its 16.16 step
  // quotient resolves: it must neither start outside the tile nor stop one pixel short of it.
  const Case cases[] = {{1.0, 0.0, 0},  {0.5, 0.0, 0},   {2.0, 0.0, 0},    {0.37, 0.0, 0},  {1.0, 90.0, 0},
                        {0.75, 270.0, 0}, {1.0, 180.0, 0}, {1.0, 30.0, 0}, {0.6, 137.0, 0}, {3.1, -12.0, 0},
                        {0.5, 0.0, 1},  {0.5, 0.0, -1},  {0.25, 180.0, 1}, {0.5, 90.0, -1}};
  const Rect window{0, 0, 300, 420};
  for (const Case& c : cases) {
    const CanvasTransforms t = ViewTransforms(c.zoom, c.degrees, 350, 265, 210, 150, c.nudge);
    const std::vector<UInt32> shown = Render(pic, t, window, kRasterizeTilePixels);
    const std::vector<UInt32> want = Reference(pic, t, window);
    int differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != want[i];
    EXPECT_EQ(differing, 0) << "zoom " << c.zoom << " rotation " << c.degrees << " nudge " << c.nudge;
    // The colours mode writes the same pixels without their mask bytes and leaves the others (the
    // background has none).
    const std::vector<UInt32> colours = Render(pic, t, window, kRasterizeTileColours);
    differing = 0;
    for (size_t i = 0; i < colours.size(); ++i) differing += colours[i] != (want[i] & 0x00FFFFFF);
    EXPECT_EQ(differing, 0) << "colours, zoom " << c.zoom << " rotation " << c.degrees << " nudge " << c.nudge;
  }
}

TEST(RasterizeTile, CheckerboardIsAnchoredAtTheWindowOrigin) {
  const TiledPicture pic = PatternPicture(240, 240);
  const CanvasTransforms t = ViewTransforms(1.0, 0.0, 120, 120, 120, 120);
  const Rect window{0, 0, 40, 40};
  const std::vector<UInt32> shown = Render(pic, t, window, kRasterizeTileCheckerboard);
  EXPECT_EQ(shown[0 * 40 + 0], 0x00CCCCCCu);
  EXPECT_EQ(shown[0 * 40 + 8], 0x00FFFFFFu);
  EXPECT_EQ(shown[8 * 40 + 8], 0x00CCCCCCu);
  EXPECT_EQ(shown[8 * 40 + 0], 0x00FFFFFFu);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 40; ++c)
      ASSERT_EQ(shown[r * 40 + c], ((r >> 3) ^ (c >> 3)) & 1 ? kCheckerLight : kCheckerDark) << r << "," << c;

  // A window that starts at (-5, 3) keeps the squares where they are on the window.
  const Rect shifted{-5, 3, 20, 30};
  const CanvasTransforms u = ViewTransforms(1.0, 0.0, 120, 120, 10, 10);
  const std::vector<UInt32> moved = Render(pic, u, shifted, kRasterizeTileCheckerboard);
  for (int r = -5; r < 20; ++r)
    for (int c = 3; c < 30; ++c)
      ASSERT_EQ(moved[(r + 5) * 27 + (c - 3)], ((r >> 3) ^ (c >> 3)) & 1 ? kCheckerLight : kCheckerDark);
}

TEST(RasterizeTile, RowsWhoseSourceNeverEntersWriteNothing) {
  std::vector<UInt32> tile(kTileWords, 7);
  std::vector<UInt32> buffer(50, kBackground);
  COffsetAffine2D mirror;
  mirror.a = -0x10000;  // moving right moves the source left
  const Rect window{0, 0, 1, 50};
  const Rect tile_rect{0, 0, 240, 240};
  const Rect local{0, 10, 240, 240};
  const SInt32 start[2] = {F(5), F(0)};  // column 5, left of xmin = 8, and moving further left
  RasterizeTile(kRasterizeTilePixels, mirror, window, start, tile.data(), tile_rect, 240, local, buffer.data(), window,
                nullptr, nullptr, nullptr, 0x10000);
  EXPECT_EQ(buffer, std::vector<UInt32>(50, kBackground));
}

TEST(RasterizeTile, TwoColumnsBeforeTheVisiblePartCountAsInside) {
  std::vector<UInt32> tile(kTileWords);
  for (int i = 0; i < kTileWords; ++i) tile[i] = static_cast<UInt32>(i % 240);
  const Rect tile_rect{0, 0, 240, 240};
  const Rect window{0, 0, 1, 20};
  const SInt32 start[2] = {0, 0};  // window column k shows tile column k
  const COffsetAffine2D identity;
  for (SInt16 left : {SInt16{0}, SInt16{1}, SInt16{2}, SInt16{3}, SInt16{10}}) {
    std::vector<UInt32> buffer(20, kBackground);
    const Rect local{0, left, 240, 240};
    RasterizeTile(kRasterizeTilePixels, identity, window, start, tile.data(), tile_rect, 240, local, buffer.data(),
                  window, nullptr, nullptr, nullptr, 0x10000);
    const int first = left > 2 ? left - 2 : 0;
    for (int k = 0; k < 20; ++k) ASSERT_EQ(buffer[k], k < first ? kBackground : static_cast<UInt32>(k)) << left;
  }
}

TEST(DetermineRotatedPixelExtents, RunStartsAndEndsOnTheExtentsAtEveryZoom) {
  std::vector<UInt32> row(400);
  UInt32* first;
  SInt16 count, kind;
  SInt32 rx, ry;
  const SInt32 xmax = F(240);
  // Zoom 0.5: one unit left of column 0. The 16.16 quotient of the distance rounds to no step at all,
  // which would start the run outside the tile; the run starts one step on, inside.
  DetermineRotatedPixelExtents(row.data(), row.data() + 400, -1, F(3), 0x20000, 0, 0, 0, F(240), xmax, first, count, rx,
                               ry, kind);
  EXPECT_EQ(first, row.data() + 1);
  EXPECT_EQ(rx, 0x20000 - 1);
  EXPECT_EQ(count, 120);  // source columns 1.99.. to 239.99..: 0x1FFFF + 119 x 0x20000 < 240
  EXPECT_EQ(kind, kRunAlongRow);
  // The far end: the last source point lies one unit before the edge and is still drawn.
  const SInt32 x0 = xmax - 1 - 3 * 0x20000;
  DetermineRotatedPixelExtents(row.data(), row.data() + 400, x0, F(3), 0x20000, 0, 0, 0, F(240), xmax, first, count, rx,
                               ry, kind);
  EXPECT_EQ(first, row.data());
  EXPECT_EQ(count, 4);
  // Moving left from beyond the right edge.
  DetermineRotatedPixelExtents(row.data(), row.data() + 400, xmax, F(3), -0x20000, 0, 0, 0, F(240), xmax, first, count,
                               rx, ry, kind);
  EXPECT_EQ(first, row.data() + 1);
  EXPECT_EQ(rx, xmax - 0x20000);
  EXPECT_EQ(count, 120);
  // A column walk (kind 2) limited along y.
  DetermineRotatedPixelExtents(row.data(), row.data() + 400, F(10), F(-2), 0, 0x10000, 0, 0, F(240), xmax, first,
                               count, rx, ry, kind);
  EXPECT_EQ(kind, kRunAlongColumn);
  EXPECT_EQ(first, row.data() + 2);
  EXPECT_EQ(count, 240);
  EXPECT_EQ(ry, 0);
  // Both axes move: the later entry and the earlier exit decide.
  DetermineRotatedPixelExtents(row.data(), row.data() + 400, F(-10), F(-20), 0x10000, 0x10000, 0, 0, F(240), xmax,
                               first, count, rx, ry, kind);
  EXPECT_EQ(kind, kRunBoth);
  EXPECT_EQ(first, row.data() + 20);
  EXPECT_EQ(count, 230);
  EXPECT_EQ(rx, F(10));
  EXPECT_EQ(ry, 0);
  // The axes' inside stretches do not meet: nothing.
  DetermineRotatedPixelExtents(row.data(), row.data() + 400, F(230), F(-20), 0x10000, 0x10000, 0, 0, F(240), xmax,
                               first, count, rx, ry, kind);
  EXPECT_EQ(count, 0);
}
