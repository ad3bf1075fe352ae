#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "engine/brushes/tests/bristle_test_support.h"
#include "engine/brushes/tests/warp_test_support.h"
#include "engine/brushes/warp/bilinear_warp_renderer.h"
#include "engine/foundation/toolbox/wide_lanes.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/tiles/tile.h"

using bristle_test::BristleCanvasTest;
using warp_test::Recorder;

namespace {

class WarpTest : public BristleCanvasTest {
 protected:
  void SetUp() override {
    BristleCanvasTest::SetUp();
    renderer.SetContext(c, c, nullptr, 0.1f);
    renderer.SetPixelProc(&rec, Recorder::Proc32, Recorder::Proc8);
  }
  CRect Quad(std::vector<CPoint2D> dst, std::vector<CPoint2D> src) {
    CRect out;
    renderer.Render(dst.data(), src.data(), out, false);
    return out;
  }
  // Each pixel of the picture is written once where `inside` says so and never elsewhere, and the
  // written pixels are black on the canvas.
  template <typename Inside>
  void ExpectWrittenOnceExactly(Inside inside) {
    int expected = 0;
    for (int y = 0; y < c->height; ++y) {
      for (int x = 0; x < c->width; ++x) {
        auto it = rec.writes.find({x, y});
        const int count = it == rec.writes.end() ? 0 : it->second.count;
        const bool in = inside(x, y);
        expected += in ? 1 : 0;
        ASSERT_EQ(count, in ? 1 : 0) << "pixel " << x << "," << y;
        if (in) {
          ASSERT_EQ(Pixel(x, y), 0u) << "pixel " << x << "," << y;
        }
      }
    }
    EXPECT_GT(expected, 0);
  }
  Recorder rec;
  CBilinearWarpRenderer renderer;
};

// A pixel (x, y) inside a convex polygon by the top-left rule: strictly inside every edge, or on an edge
// that is a top edge (horizontal, the area below it) or a left edge (the area to its right). Integer
// vertices, exact arithmetic. The vertices run clockwise on screen (y down).
bool InsideTopLeft(const std::vector<std::pair<long, long>>& poly, long x, long y) {
  for (size_t i = 0; i < poly.size(); ++i) {
    auto [ax, ay] = poly[i];
    auto [bx, by] = poly[(i + 1) % poly.size()];
    // Clockwise on screen: the interior lies where (b - a) x (p - a) > 0.
    const long e = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
    if (e < 0) return false;
    if (e == 0) {
      const bool top = by == ay && bx > ax;  // going right along a top edge, the area below
      const bool left = by < ay;             // going up: the area lies to the right
      if (!top && !left) return false;
    }
  }
  return true;
}

// Corners (100,50), (164,82), (132,146), (68,114): edges of slope 2, -1/2 and the diagonal -3, all exact in
// floats, with many pixel centres lying exactly on an edge.
TEST_F(WarpTest, AParallelogramWritesEveryPixelOnceByTheTopLeftRule) {
  const CRect out = Quad({{100, 50}, {164, 82}, {132, 146}, {68, 114}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const std::vector<std::pair<long, long>> poly{{100, 50}, {164, 82}, {132, 146}, {68, 114}};
  ExpectWrittenOnceExactly([&](int x, int y) { return InsideTopLeft(poly, x, y); });
  EXPECT_EQ(out, CRect(50, 68, 146, 164));  // the bounds of the two triangles: floor / ceiling
}

// The trapezoid (0,0), (256,0), (192,256), (64,256) has |C| = 128 and is split to depth 6: 4,096
// sub-quads of 4 rows, their corners at x = 4i + j - ij/32, y = 4j: multiples of 1/32, so the split is
// exact and neighbouring sub-quads share their edges exactly. It crosses the tile seams at 240.
// Inside: 0 <= y < 256 and y/4 <= x < 256 - y/4 (left edge drawn, right edge not).
TEST_F(WarpTest, ASubdividedTrapezoidWritesEveryPixelOnceAcrossSubQuadsAndTiles) {
  const CRect out = Quad({{0, 0}, {256, 0}, {192, 256}, {64, 256}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  ExpectWrittenOnceExactly([](int x, int y) { return y < 256 && 4 * x >= y && 4 * x < 1024 - y; });
  EXPECT_EQ(out, CRect(0, 0, 256, 256));
}

// Between its triangles a render keeps the tile it drew in last (locked, so that it stays resident);
// once the render is over no tile of the picture is left locked.
TEST_F(WarpTest, ARenderAcrossTilesLeavesNoTileLocked) {
  Quad({{0, 0}, {256, 0}, {192, 256}, {64, 256}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  IPictureDatabase* db = c->image;
  int seen = 0;
  for (int i = 0; i < db->GetXTiles() * db->GetYTiles(); ++i) {
    if (ITile* t = db->GetTileControl(i)->GetTile()) {
      ++seen;
      EXPECT_EQ(t->lock_count, 0u) << "tile " << i;
      EXPECT_FALSE(t->GetFlag(kTileLocked)) << "tile " << i;
    }
  }
  EXPECT_GE(seen, 3);  // the trapezoid crosses both seams: tiles (0, 0), (1, 0) and (0, 1)
}

// In a run of triangles the tile drawn in last stays bound from one triangle to the next: a fan drawn as a
// run writes the very pixels and (u, v) and gives the very rectangles of its triangles drawn one by one,
// and once the run is over no tile is left locked. The fans lie in one tile, across a seam, around the
// corner of four tiles and over the picture's edges, where the picture ends at a tile's edge or inside it.
TEST_F(WarpTest, ARunOfTrianglesDrawsAsEachOnItsOwnAndLeavesNoTileLocked) {
  struct Case {
    const char* what;
    SInt16 side;  // the canvas's width and height (480: two tiles each way)
    CPoint2D centre;
    int first;  // the fan's first triangle: the run starts on the far side of a seam, or on the near one
    size_t min_writes;
  };
  const Case cases[] = {
      {"around a tile corner", 480, {240.5f, 239.75f}, 0, 1000},
      {"inside one tile", 480, {100.25f, 120.5f}, 0, 1000},
      // Off the seam: after the triangles on one side, those across it have one end in the bound tile.
      {"across the vertical seam, from the left", 480, {232.5f, 100.5f}, 6, 1000},
      {"across the vertical seam, from the right", 480, {247.5f, 100.5f}, 0, 1000},
      {"across the horizontal seam, from above", 480, {100.5f, 232.25f}, 6, 1000},
      {"across the horizontal seam, from below", 480, {100.5f, 247.75f}, 0, 1000},
      {"over the top and left edges", 480, {5.5f, 10.25f}, 0, 300},
      {"over the bottom and right edges at the tiles' ends", 480, {470.5f, 465.25f}, 0, 300},
      {"over the bottom and right edges inside the last tiles", 400, {390.5f, 385.75f}, 0, 300},
  };
  const int n = 12;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (c->width != k.side) Resize(k.side);
    auto corner = [&](int i) {
      const float a = 6.2831853f * static_cast<float>(i + k.first) / n;
      return CPoint2D{k.centre.x + 30.0f * std::cos(a), k.centre.y + 25.0f * std::sin(a)};
    };
    auto draw = [&](CBilinearWarpRenderer& r, bool run) {
      std::vector<CRect> outs;
      if (run) r.BeginTriangleRun();
      for (int i = 0; i < n; ++i) {
        CRect out;
        r.RenderTriangle(corner(i), corner(i + 1), k.centre, {static_cast<float>(i), 0},
                         {static_cast<float>(i + 1), 0}, {0.5f, 1}, out, false);
        outs.push_back(out);
      }
      if (run) r.EndTriangleRun();
      return outs;
    };
    Recorder in_run, each;
    CBilinearWarpRenderer running, one_by_one;
    running.SetContext(c, c, nullptr, 0.1f);
    running.SetPixelProc(&in_run, Recorder::Proc32, Recorder::Proc8);
    one_by_one.SetContext(c, c, nullptr, 0.1f);
    one_by_one.SetPixelProc(&each, Recorder::Proc32, Recorder::Proc8);
    EXPECT_EQ(draw(running, true), draw(one_by_one, false));
    ASSERT_EQ(in_run.writes.size(), each.writes.size());
    EXPECT_GT(each.writes.size(), k.min_writes);
    for (const auto& [at, w] : each.writes) {
      const auto it = in_run.writes.find(at);
      ASSERT_NE(it, in_run.writes.end()) << at.first << "," << at.second;
      EXPECT_EQ(it->second.count, w.count);
      EXPECT_EQ(it->second.u, w.u);
      EXPECT_EQ(it->second.v, w.v);
      EXPECT_TRUE(at.first >= 0 && at.first < k.side && at.second >= 0 && at.second < k.side);
    }
    IPictureDatabase* db = c->image;
    for (int i = 0; i < db->GetXTiles() * db->GetYTiles(); ++i) {
      if (ITile* t = db->GetTileControl(i)->GetTile()) {
        EXPECT_EQ(t->lock_count, 0u) << "tile " << i;
        EXPECT_FALSE(t->GetFlag(kTileLocked)) << "tile " << i;
      }
    }
  }
}

// The (u, v) a triangulated patch gives at destination pixel (x, y) of the square [0, 256]^2 when the
// patch is cut into n x n sub-quads, each drawn as the triangles (P00, P10, P01) and (P01, P10, P11); the
// source patch is Q(s, t) = (s + c s t, t).
std::pair<double, double> TriangulatedSource(double c, int n, int x, int y) {
  const double s = x / 256.0, t = y / 256.0;
  const int i = static_cast<int>(std::floor(s * n)), j = static_cast<int>(std::floor(t * n));
  const double a = s * n - i, b = t * n - j;
  auto Q = [&](int di, int dj) {
    const double qs = static_cast<double>(i + di) / n, qt = static_cast<double>(j + dj) / n;
    return std::pair{qs + c * qs * qt, qt};
  };
  auto [u00, v00] = Q(0, 0);
  auto [u10, v10] = Q(1, 0);
  auto [u01, v01] = Q(0, 1);
  auto [u11, v11] = Q(1, 1);
  if (a + b <= 1.0) return {u00 + a * (u10 - u00) + b * (u01 - u00), v00 + a * (v10 - v00) + b * (v01 - v00)};
  return {u11 + (1 - a) * (u01 - u11) + (1 - b) * (u10 - u11), v11 + (1 - a) * (v01 - v11) + (1 - b) * (v10 - v11)};
}

// Worst |u - model| over the written pixels.
double WorstDeviation(const Recorder& rec, double c, int n) {
  double worst = 0.0;
  for (const auto& [at, w] : rec.writes) {
    const auto [u, v] = TriangulatedSource(c, n, at.first, at.second);
    worst = std::max({worst, std::fabs(w.u - u), std::fabs(w.v - v)});
  }
  return worst;
}

// The source patch's bilinear term C = (c, 0) decides the split: the error c is quartered per level and
// splitting goes on while it is at least the tolerance 0.1, but never beyond depth 6 (a 64 x 64 grid).
//   c = 0.09: below the tolerance, one quad, two triangles (n = 1);
//   c = 0.1:  split once to 0.025 (n = 2);
//   c = 32:   32, 8, 2, 0.5, 0.125 split, 0.03 drawn: n = 32;
//   c = 4096: 4096 / 4^6 = 1 is still above the tolerance, the depth limit stops it: n = 64.
TEST_F(WarpTest, TheSplitGoesOnWhileTheErrorReachesTheToleranceButStopsAtDepthSix) {
  struct Case {
    double c;
    int n;
  } cases[] = {{0.09, 1}, {0.1, 2}, {32.0, 32}, {4096.0, 64}};
  for (const Case& k : cases) {
    rec.writes.clear();
    const float c = static_cast<float>(k.c);
    Quad({{0, 0}, {256, 0}, {256, 256}, {0, 256}}, {{0, 0}, {1, 0}, {1 + c, 1}, {0, 1}});
    ASSERT_EQ(rec.writes.size(), 256u * 256u);
    // Float stepping of u values up to 1 + c.
    const double tolerance = 1e-5 * (1.0 + k.c);
    EXPECT_LT(WorstDeviation(rec, k.c, k.n), tolerance) << "c " << k.c;
    // The neighbouring grids are told apart.
    EXPECT_GT(WorstDeviation(rec, k.c, k.n * 2), 5 * tolerance) << "c " << k.c;
    if (k.n > 1) {
      EXPECT_GT(WorstDeviation(rec, k.c, k.n / 2), 5 * tolerance) << "c " << k.c;
    }
  }
}

TEST_F(WarpTest, ZeroAreaAndOutsideTrianglesWriteNothingAndOutsideAddsNoRectangle) {
  CRect out;
  renderer.RenderTriangle({10, 10}, {20, 20}, {30, 30}, {0, 0}, {1, 0}, {0, 1}, out, false);  // collinear
  renderer.RenderTriangle({10, 10.2f}, {30, 10.4f}, {20, 10.9f}, {0, 0}, {1, 0}, {0, 1}, out, false);  // no row
  EXPECT_TRUE(rec.writes.empty());
  renderer.RenderTriangle({-50, -50}, {-10, -50}, {-30, -10}, {0, 0}, {1, 0}, {0, 1}, out, false);
  EXPECT_TRUE(rec.writes.empty());
  EXPECT_TRUE(out.Null());
  // A quad wholly outside: every triangle adds nothing, the rectangle stays empty.
  EXPECT_TRUE(Quad({{500, 10}, {520, 10}, {520, 30}, {500, 30}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Null());
}

// On a canvas that tiles, a triangle over the right edge is drawn again 480 pixels to the left.
TEST_F(WarpTest, OnAWrappingCanvasATriangleOverTheEdgeIsDrawnOnEveryCopyItTouches) {
  c->wraps = 1;
  c->wrap_type = 1;
  CRect out;
  renderer.RenderTriangle({464, 96}, {496, 96}, {464, 128}, {0, 0}, {1, 0}, {0, 1}, out, false);
  const std::vector<std::pair<long, long>> poly{{464, 96}, {496, 96}, {464, 128}};
  ExpectWrittenOnceExactly([&](int x, int y) { return InsideTopLeft(poly, x, y) || InsideTopLeft(poly, x + 480, y); });
  EXPECT_EQ(out, CRect(96, -16, 128, 496));  // the union of the original and its copy at x - 480
}

// Painting a user mask (8-bit raster of 960-wide tiles) the 8-bit procedure gets the mask's bytes; the
// colour pixels are not touched.
TEST_F(WarpTest, APaintedMaskIsDrawnThroughTheEightBitProcedureIntoItsBytes) {
  TKdStringUTF8 name;
  user_mask* m = new_user_mask(c, c, name);
  ASSERT_NE(m, nullptr);
  mask_entry* e = new_mask(c, c, mask_type_user, name, m);
  ASSERT_NE(e, nullptr);
  main_drawing_mask = e;
  Quad({{300, 20}, {320, 20}, {320, 40}, {300, 40}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  main_drawing_mask = nullptr;
  EXPECT_EQ(rec.calls8, 400);
  EXPECT_EQ(rec.writes.size(), 400u);
  EXPECT_EQ(load_pixel_mask(c, m, 310, 30) >> 24, 200u);
  EXPECT_EQ(load_pixel_mask(c, m, 299, 30) >> 24, load_pixel_mask(c, m, 5, 5) >> 24);
  EXPECT_EQ(Pixel(310, 30), 0xFFFFFFu);
}

// On a 300 x 300 canvas the last tile row and column hold 60 pixels of the picture (and a mask tile 300
// of its 960 columns): a quad over the bottom right corner writes the 20 x 20 pixels inside the picture
// once each and nothing beyond it, into the colour pixels and into a painted mask alike.
TEST_F(WarpTest, AQuadOverTheCornerOfAnEdgeTileWritesOnlyThePixelsInsideThePicture) {
  for (const bool painted_mask : {false, true}) {
    SCOPED_TRACE(painted_mask ? "painted mask" : "colour pixels");
    Resize(300);
    renderer.SetContext(c, c, nullptr, 0.1f);
    rec = Recorder{};
    TKdStringUTF8 name;
    user_mask* m = painted_mask ? new_user_mask(c, c, name) : nullptr;
    main_drawing_mask = painted_mask ? new_mask(c, c, mask_type_user, name, m) : nullptr;
    ASSERT_TRUE(!painted_mask || main_drawing_mask != nullptr);
    const CRect out = Quad({{280, 280}, {330, 280}, {330, 330}, {280, 330}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    main_drawing_mask = nullptr;
    EXPECT_EQ(out, CRect(280, 280, 330, 330));
    EXPECT_EQ(rec.calls8, painted_mask ? 400 : 0);
    ASSERT_EQ(rec.writes.size(), 400u);
    for (const auto& [at, write] : rec.writes) {
      EXPECT_TRUE(at.first >= 280 && at.first < 300 && at.second >= 280 && at.second < 300)
          << "pixel " << at.first << "," << at.second;
      EXPECT_EQ(write.count, 1);
    }
    if (painted_mask) {
      EXPECT_EQ(load_pixel_mask(c, m, 299, 299) >> 24, 200u);
    } else {
      EXPECT_EQ(Pixel(299, 299), 0u);
    }
  }
}

// The canvas's own mask (kind 1) lives in the top byte of its pixels: the 8-bit procedure gets that byte
// and the colour bytes stay as they were.
TEST_F(WarpTest, TheCanvasMaskIsDrawnThroughTheEightBitProcedureIntoThePixelsTopByte) {
  mask_entry canvas_mask;
  canvas_mask.type = 1;
  main_drawing_mask = &canvas_mask;
  Quad({{300, 20}, {320, 20}, {320, 40}, {300, 40}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  main_drawing_mask = nullptr;
  EXPECT_EQ(rec.calls8, 400);
  UInt32 inside = 0, outside = 0;
  RIP_pb_get(c->image, 30, 310, 1, &inside);
  RIP_pb_get(c->image, 30, 299, 1, &outside);
  EXPECT_EQ(inside, 0xC8FFFFFFu);  // 200 in the mask byte
  EXPECT_EQ(outside >> 24, 0u);
}

}  // namespace

namespace {

// Triangles whose x range holds no whole number are left out before scan conversion; any that holds one,
// or lies within the margin of one, is scan converted. Each case is also rendered to check that what
// was left out would have drawn nothing.
TEST_F(WarpTest, ATriangleWithoutAWholeXPositionIsLeftOutAndDrawsNothing) {
  struct Case {
    float x0, x1, x2;
    bool holds;
  } cases[] = {
      {10.2f, 10.9f, 10.5f, false},    // between two columns
      {10.0f, 10.6f, 10.3f, true},     // a vertex on a whole position
      {10.2f, 11.0f, 10.5f, true},     // ends on one: within the margin
      {9.999f, 10.9f, 10.5f, true},    // starts just short of one
      {10.05f, 10.98f, 10.5f, false},  // beyond the margin of both
      {-0.9f, -0.1f, -0.5f, false},    // left of the tile's origin
      {NAN, 10.9f, 10.5f, true},       // not a number: left to the rasteriser
  };
  for (const Case& k : cases) {
    const TBilinearTriangle t{{{k.x0, 20.0f}, {k.x1, 40.0f}, {k.x2, 60.0f}}, {{0, 0}, {1, 0}, {0, 1}}};
    EXPECT_EQ(CBilinearWarpRenderer::HoldsAColumn(t), k.holds) << k.x0 << " " << k.x1 << " " << k.x2;
    if (!k.holds) {
      rec.writes.clear();
      CRect out;
      renderer.RenderTriangle(t.dst[0], t.dst[1], t.dst[2], t.src[0], t.src[1], t.src[2], out, false);
      EXPECT_TRUE(rec.writes.empty()) << k.x0;
    }
  }
}

}  // namespace

namespace {

// The split written out from its rule: the error of a patch is |(c2 - c3) + (c0 - c1)|, a split takes
// the edges' midpoints and the centre and quarters the error, it goes on from depth 1 while either
// error reaches the tolerance and the depth is at most 6; a leaf is drawn as the triangles (0, 1, 3) and
// (3, 1, 2), each on its own, outside any render.
struct ReferenceSplit {
  CBilinearWarpRenderer& renderer;
  float tolerance;
  CRect out;

  using Quad = std::array<CPoint2D, 4>;
  static float Error(const Quad& q) { return ((q[2] - q[3]) + (q[0] - q[1])).Magnitude(); }
  static CPoint2D Mid(CPoint2D a, CPoint2D b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }
  static std::array<Quad, 4> Split(const Quad& q) {
    const CPoint2D m01 = Mid(q[0], q[1]), m32 = Mid(q[3], q[2]), m03 = Mid(q[0], q[3]), m12 = Mid(q[1], q[2]);
    const CPoint2D centre = Mid(m01, m32);
    return {Quad{q[0], m01, centre, m03}, Quad{m01, q[1], m12, centre}, Quad{m03, centre, m32, q[3]},
            Quad{centre, m12, q[2], m32}};
  }
  void Draw(const Quad& d, const Quad& s, float dst_error, float src_error, int depth) {
    if (depth <= CBilinearWarpRenderer::kMaxDepth && !(dst_error < tolerance && src_error < tolerance)) {
      const auto dc = Split(d), sc = Split(s);
      for (int i = 0; i < 4; ++i) Draw(dc[i], sc[i], dst_error * 0.25f, src_error * 0.25f, depth + 1);
      return;
    }
    CRect r;
    renderer.RenderTriangle(d[0], d[1], d[3], s[0], s[1], s[3], r, false);
    out.Add(r);
    renderer.RenderTriangle(d[3], d[1], d[2], s[3], s[1], s[2], r, false);
    out.Add(r);
  }
  void Render(const Quad& d, const Quad& s) {
    out.Nullify();
    Draw(d, s, Error(d), Error(s), 1);
  }
};

// A render skips the parts of a quad that provably draw nothing (slivers between two rows, or between
// two columns of the tile it draws in) and adds their bounds straight away: pixel for pixel, (u, v) for
// (u, v) and in the rectangle it gives, it must equal drawing every triangle of the split on its own.
TEST_F(WarpTest, ARenderEqualsDrawingEveryTriangleOfItsSplitOnItsOwn) {
  using Quad = ReferenceSplit::Quad;
  const Quad warped{CPoint2D{0, 0}, CPoint2D{1, 0}, CPoint2D{40, 1}, CPoint2D{0, 1}};  // split to depth 6
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    Quad dst;
  } cases[] = {
      {"a sliver between two rows", {CPoint2D{20.5f, 30.2f}, {300.3f, 30.3f}, {300.1f, 30.8f}, {20.2f, 30.7f}}},
      {"a sliver between two columns", {CPoint2D{50.2f, 10.5f}, {50.7f, 10.5f}, {50.8f, 200.5f}, {50.3f, 200.5f}}},
      {"a sliver across the tile seams",
       {CPoint2D{239.1f, 100.5f}, {239.8f, 100.5f}, {239.9f, 300.5f}, {239.2f, 300.5f}}},
      {"a sliver along the seam row", {CPoint2D{100.5f, 239.2f}, {380.5f, 239.1f}, {380.5f, 239.9f}, {100.5f, 239.8f}}},
      {"a sliver on the picture's top edge", {CPoint2D{10.5f, 0.1f}, {200.5f, 0.2f}, {200.5f, 0.9f}, {10.5f, 0.8f}}},
      {"a sliver over the picture's top edge",
       {CPoint2D{10.5f, -0.4f}, {200.5f, -0.3f}, {200.5f, 0.6f}, {10.5f, 0.5f}}},
      {"a sliver over the right edge", {CPoint2D{479.2f, 20.5f}, {480.6f, 20.5f}, {480.7f, 90.5f}, {479.3f, 90.5f}}},
      {"a small curved quad", {CPoint2D{100.0f, 100.0f}, {104.3f, 101.1f}, {103.6f, 104.2f}, {100.2f, 103.1f}}},
      {"a small curved quad on the picture's last column",
       {CPoint2D{476.1f, 50.2f}, {479.97f, 50.6f}, {479.9f, 53.8f}, {476.05f, 53.3f}}},
      {"a small curved quad on the picture's last row",
       {CPoint2D{50.2f, 476.1f}, {53.6f, 476.05f}, {53.8f, 479.96f}, {50.6f, 479.9f}}},
      {"a wide quad across the seams",
       {CPoint2D{200.25f, 200.5f}, {290.5f, 210.75f}, {280.125f, 290.5f}, {190.5f, 270.25f}}},
      // Leaves whose two triangles both hold the one row 50 only, the row crossing their edges at all
      // sorts of x.
      {"a thin slanted quad across one row",
       {CPoint2D{100.3f, 49.55f}, {140.7f, 49.9f}, {141.9f, 50.45f}, {101.1f, 50.2f}}},
      {"a thin quad slanted the other way across one row",
       {CPoint2D{160.6f, 49.7f}, {200.2f, 49.45f}, {199.1f, 50.35f}, {159.4f, 50.6f}}},
      {"a curved quad over the left edge, parts ending on x = 0",
       {CPoint2D{-16.0f, 40.2f}, {16.0f, 41.3f}, {15.5f, 60.7f}, {-16.0f, 58.1f}}},
      {"a curved quad over the top edge, parts ending on y = 0",
       {CPoint2D{40.2f, -16.0f}, {60.6f, -16.0f}, {61.3f, 16.0f}, {39.9f, 15.4f}}},
      {"a curved quad over the right edge, parts starting on x = 480",
       {CPoint2D{464.0f, 300.3f}, {496.0f, 301.2f}, {496.0f, 320.6f}, {463.7f, 318.9f}}},
      {"a curved quad over the bottom corner",
       {CPoint2D{470.3f, 464.0f}, {490.1f, 466.2f}, {489.7f, 496.0f}, {469.8f, 495.1f}}},
      {"a quad wholly below the picture",
       {CPoint2D{100.5f, 480.0f}, {140.2f, 481.3f}, {139.6f, 520.1f}, {99.8f, 519.4f}}},
      {"a quad from far off the picture into it",
       {CPoint2D{-20000.0f, 100.5f}, {20.5f, 100.2f}, {20.3f, 120.7f}, {-20000.0f, 121.1f}}},
      // Quads whose leaves of one split differ from each other: some skipped, some drawn in the tile
      // drawn in last, some through the tile walk (another tile) or beyond the picture, in their order.
      {"a small quad over the tile corner",
       {CPoint2D{236.3f, 236.1f}, {244.2f, 236.6f}, {243.9f, 243.8f}, {236.6f, 244.1f}}},
      {"a small quad over the picture's first row and column",
       {CPoint2D{-2.3f, -1.7f}, {3.4f, -2.1f}, {3.8f, 2.9f}, {-1.9f, 3.3f}}},
      {"a small quad over the picture's last row and column",
       {CPoint2D{476.3f, 477.1f}, {481.2f, 476.6f}, {480.9f, 481.8f}, {476.6f, 480.4f}}},
      {"a quad folded over itself, its leaves overlapping",
       {CPoint2D{240.3f, 240.2f}, {440.1f, 240.4f}, {40.6f, 40.3f}, {240.2f, 440.7f}}},
      {"a point", {CPoint2D{100.5f, 100.5f}, {100.5f, 100.5f}, {100.5f, 100.5f}, {100.5f, 100.5f}}},
      {"a corner that is not a number", {CPoint2D{60.2f, 60.2f}, {nan, 60.4f}, {60.8f, 60.8f}, {60.3f, 60.7f}}},
  };
  for (const Case& k : cases) {
    rec.writes.clear();
    CRect out;
    renderer.Render(k.dst.data(), warped.data(), out, false);
    Recorder each;
    CBilinearWarpRenderer reference_renderer;
    reference_renderer.SetContext(c, c, nullptr, 0.1f);
    reference_renderer.SetPixelProc(&each, Recorder::Proc32, Recorder::Proc8);
    ReferenceSplit reference{reference_renderer, 0.1f, {}};
    reference.Render(k.dst, warped);
    EXPECT_EQ(out, reference.out) << k.name;
    ASSERT_EQ(rec.writes.size(), each.writes.size()) << k.name;
    for (const auto& [at, w] : each.writes) {
      const auto it = rec.writes.find(at);
      ASSERT_NE(it, rec.writes.end()) << k.name << " " << at.first << "," << at.second;
      EXPECT_EQ(it->second.count, w.count) << k.name;
      EXPECT_EQ(it->second.u, w.u) << k.name;
      EXPECT_EQ(it->second.v, w.v) << k.name;
    }
  }
}

}  // namespace

namespace {

// Every pixel procedure call in order: position and source coordinates.
struct CallLog {
  struct Call {
    int x, y;
    float u, v;
    bool operator==(const Call& o) const {
      // Bit for bit, so that a zero's sign or a not-a-number counts too.
      return x == o.x && y == o.y && std::memcmp(&u, &o.u, sizeof u) == 0 && std::memcmp(&v, &o.v, sizeof v) == 0;
    }
  };
  std::vector<Call> calls;
  static void Proc32(void* self, UInt32*, float u, float v, SInt16 x, SInt16 y, SInt16, SInt16, picture*, bool) {
    static_cast<CallLog*>(self)->calls.push_back({x, y, u, v});
  }
  static void Proc8(void* self, UInt8*, float u, float v, SInt16 x, SInt16 y, SInt16, SInt16, picture*, bool) {
    static_cast<CallLog*>(self)->calls.push_back({x, y, u, v});
  }
};

}  // namespace

// Where the processor has 256-bit lanes a quad is split in them, a patch's corners in one vector, and
// the leaves of a split are tested and drawn four at a time in them: call for call, (u, v) for (u, v)
// and in the rectangle it gives, a render must equal the one in 128-bit lanes. Quads of every size and
// bend, over the tile seams and the picture's edges, thin ones whose leaves' triangles hold one row
// (alone, or both the same one), with sources whose split ends at every depth.
TEST_F(WarpTest, TheWideLanesRenderEqualsTheNarrowOneCallForCall) {
  const WideLanesKept kept;
  if (!WideLanes()) GTEST_SKIP() << "no 256-bit lanes on this processor";
  using Quad = std::array<CPoint2D, 4>;
  std::vector<Quad> quads = {
      {CPoint2D{100.0f, 100.0f}, {104.3f, 101.1f}, {103.6f, 104.2f}, {100.2f, 103.1f}},
      {CPoint2D{200.25f, 200.5f}, {290.5f, 210.75f}, {280.125f, 290.5f}, {190.5f, 270.25f}},
      {CPoint2D{100.3f, 49.55f}, {140.7f, 49.9f}, {141.9f, 50.45f}, {101.1f, 50.2f}},
      {CPoint2D{160.6f, 49.7f}, {200.2f, 49.45f}, {199.1f, 50.35f}, {159.4f, 50.6f}},
      {CPoint2D{236.3f, 236.1f}, {244.2f, 236.6f}, {243.9f, 243.8f}, {236.6f, 244.1f}},
      {CPoint2D{-2.3f, -1.7f}, {3.4f, -2.1f}, {3.8f, 2.9f}, {-1.9f, 3.3f}},
      {CPoint2D{476.3f, 477.1f}, {481.2f, 476.6f}, {480.9f, 481.8f}, {476.6f, 480.4f}},
      {CPoint2D{240.3f, 240.2f}, {440.1f, 240.4f}, {40.6f, 40.3f}, {240.2f, 440.7f}},
      {CPoint2D{0.0f, 0.0f}, {256.0f, 0.0f}, {192.0f, 256.0f}, {64.0f, 256.0f}},
      {CPoint2D{20.5f, 30.2f}, {300.3f, 30.3f}, {300.1f, 30.8f}, {20.2f, 30.7f}},
      {CPoint2D{50.2f, 10.5f}, {50.7f, 10.5f}, {50.8f, 200.5f}, {50.3f, 200.5f}},
      // Corners 0, 1 and 3 on one line (exactly, in its leaves too): each leaf along it pairs a triangle of
      // zero area with one that draws, over the same few rows.
      {CPoint2D{100.25f, 100.25f}, {116.25f, 116.25f}, {124.75f, 123.75f}, {108.25f, 108.25f}},
  };
  // Random quads: small and bent, or thin across a row or two, anywhere on the picture and past it.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> place(-12.0f, 492.0f), unit(0.0f, 1.0f);
  for (int i = 0; i < 300; ++i) {
    const float x = place(random), y = place(random);
    const float w = 1.0f + 40.0f * unit(random),
                h = i % 2 == 0 ? 0.3f + 1.5f * unit(random) : 1.0f + 30.0f * unit(random);
    const auto bend = [&] { return (unit(random) - 0.5f) * 0.5f * std::min(w, h); };
    quads.push_back({CPoint2D{x + bend(), y + bend()},
                     {x + w + bend(), y + bend()},
                     {x + w + bend(), y + h + bend()},
                     {x + bend(), y + h + bend()}});
  }
  for (const float bend : {0.05f, 0.3f, 1.5f, 6.0f, 25.0f, 100.0f, 1000.0f}) {
    // The source's error is `bend`: with the tolerance of 0.1 its split ends at depth 1 to 6.
    const Quad source{CPoint2D{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f + bend, 1.0f}, {0.0f, 1.0f}};
    for (size_t i = 0; i < quads.size(); ++i) {
      CallLog log[2];
      CRect out[2];
      for (int wide = 0; wide < 2; ++wide) {
        SetWideLanes(wide == 1);
        CBilinearWarpRenderer r;
        r.SetContext(c, c, nullptr, 0.1f);
        r.SetPixelProc(&log[wide], CallLog::Proc32, CallLog::Proc8);
        r.Render(quads[i].data(), source.data(), out[wide], false);
      }
      EXPECT_EQ(out[1], out[0]) << "quad " << i << " bend " << bend;
      EXPECT_TRUE(log[1].calls == log[0].calls) << "quad " << i << " bend " << bend << ": " << log[1].calls.size()
                                                << " calls against " << log[0].calls.size();
    }
  }
}

namespace {

// The roundings without range checks equal truefloor and trueceiling wherever they are used: on whole
// numbers, just beside them, on halves, around zero and near the ends of the 16-bit range.
TEST(WarpRounding, TheUncheckedCeilingAndFloorEqualTheEnginesOwn) {
  std::vector<float> values{0.0f, -0.0f, 0.5f, -0.5f, 1e-30f, -1e-30f, 32766.5f, -32766.5f, 32766.0f, -32766.0f};
  for (float whole : {1.0f, -1.0f, 2.0f, -2.0f, 239.0f, 240.0f, -240.0f, 4095.0f, 8191.0f, -8191.0f, 24575.0f}) {
    values.push_back(whole);
    values.push_back(std::nextafter(whole, 0.0f));
    values.push_back(std::nextafter(whole, 2.0f * whole));
    values.push_back(whole + 0.5f);
    values.push_back(whole - 1.0f / 64.0f);
  }
  for (float x : values) {
    EXPECT_EQ(CBilinearWarpRenderer::CeilingInRange(x), trueceiling(x)) << x;
    EXPECT_EQ(CBilinearWarpRenderer::FloorInRange(x), truefloor(x)) << x;
  }
}

// The scan conversion rule written out row by row, as the renderer's comments state it: the triangle in
// the coordinates of each 240 x 240 tile it touches (clipped to the tile and the picture), vertices sorted
// by y, rows from ceil(top) to ceil(bottom), each edge's x of a row from its upper end in double, pixels
// from ceil(left x) to ceil(right x), (u, v) stepped per row along the edges from each part's first row
// and per pixel along the row, all in float.
void ReferenceScan(const TBilinearTriangle& tri, int width, int height, std::map<std::pair<int, int>, warp_test::Write>& out) {
  for (int tile_top = 0; tile_top < height; tile_top += 240) {
    for (int tile_left = 0; tile_left < width; tile_left += 240) {
      const int clip_right = std::min(240, width - tile_left), clip_bottom = std::min(240, height - tile_top);
      CPoint2D d[3];
      for (int i = 0; i < 3; ++i)
        d[i] = {tri.dst[i].x - static_cast<float>(tile_left), tri.dst[i].y - static_cast<float>(tile_top)};
      int order[3] = {0, 1, 2};
      std::stable_sort(order, order + 3, [&](int a, int b) { return d[a].y < d[b].y; });
      const CPoint2D top = d[order[0]], mid = d[order[1]], bot = d[order[2]];
      const CPoint2D ts = tri.src[order[0]], ms = tri.src[order[1]], bs = tri.src[order[2]];
      const int ytop = static_cast<int>(std::ceil(top.y)), ymid = static_cast<int>(std::ceil(mid.y)),
                ybot = static_cast<int>(std::ceil(bot.y));
      const float cross = (bot - top).Cross(mid - top);
      if (ytop == ybot || cross == 0.0f) continue;
      struct Edge {
        CPoint2D a, as, b, bs;
        float dy() const { return b.y - a.y == 0.0f ? 1.0f : b.y - a.y; }
        float X(int row) const { return static_cast<float>(a.x + ((row - static_cast<double>(a.y)) * (static_cast<double>(b.x) - a.x)) / dy()); }
      };
      const Edge long_edge{top, ts, bot, bs};
      const int first = std::max(ytop, 0);
      float lu = ts.x + (static_cast<float>(first) - top.y) * ((bs.x - ts.x) / long_edge.dy());
      float lv = ts.y + (static_cast<float>(first) - top.y) * ((bs.y - ts.y) / long_edge.dy());
      int row = first;
      for (int part = 0; part < 2; ++part) {
        const Edge e = part == 0 ? Edge{top, ts, mid, ms} : Edge{mid, ms, bot, bs};
        const int end = std::min(part == 0 ? ymid : ybot, clip_bottom);
        const float t = static_cast<float>(row) - e.a.y;
        float su = e.as.x + t * ((e.bs.x - e.as.x) / e.dy()), sv = e.as.y + t * ((e.bs.y - e.as.y) / e.dy());
        for (; row < end; ++row) {
          float lx = long_edge.X(row), sx = e.X(row), ul = lu, vl = lv, ur = su, vr = sv;
          if (cross >= 0.0f) std::swap(lx, sx), std::swap(ul, ur), std::swap(vl, vr);
          const int x0 = std::max(static_cast<int>(std::ceil(lx)), 0);
          const int x1 = std::min(static_cast<int>(std::ceil(sx)), clip_right);
          const float w = sx - lx == 0.0f ? 1.0f : sx - lx;
          const float du = (ur - ul) / w, dv = (vr - vl) / w;
          float u = ul + (static_cast<float>(x0) - lx) * du, v = vl + (static_cast<float>(x0) - lx) * dv;
          for (int x = x0; x < x1; ++x, u += du, v += dv) {
            warp_test::Write& write = out[{tile_left + x, tile_top + row}];
            ++write.count;
            write.u = u;
            write.v = v;
          }
          lu += (bs.x - ts.x) / long_edge.dy(), lv += (bs.y - ts.y) / long_edge.dy();
          su += (e.bs.x - e.as.x) / e.dy(), sv += (e.bs.y - e.as.y) / e.dy();
        }
      }
    }
  }
}

// Small triangles like a ribbon's leaves (a few pixels, many rows without a pixel), larger ones, ones
// across the tile seams and the picture's edges and ones on dyadic positions (pixel centres on edges):
// every pixel and its (u, v) equal the written-out rule's, bit for bit.
TEST_F(WarpTest, EveryTrianglesPixelsAndSourcePositionsEqualTheRowRuleWrittenOut) {
  std::mt19937 random(74);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int n = 0; n < 3000; ++n) {
    const float size = n % 10 == 0 ? 90.0f : n % 3 == 0 ? 12.0f : 3.0f;
    const float cx = -20.0f + unit(random) * (static_cast<float>(c->width) + 40.0f);
    const float cy = -20.0f + unit(random) * (static_cast<float>(c->height) + 40.0f);
    TBilinearTriangle t{};
    for (int i = 0; i < 3; ++i) {
      t.dst[i] = {cx + (unit(random) - 0.5f) * size, cy + (unit(random) - 0.5f) * size};
      if (n % 4 == 1) t.dst[i] = {std::round(t.dst[i].x * 8.0f) / 8.0f, std::round(t.dst[i].y * 8.0f) / 8.0f};
      t.src[i] = {unit(random) * 50.0f, unit(random) * 5.0f};
    }
    rec.writes.clear();
    CRect out;
    renderer.RenderTriangle(t.dst[0], t.dst[1], t.dst[2], t.src[0], t.src[1], t.src[2], out, false);
    std::map<std::pair<int, int>, warp_test::Write> expected;
    ReferenceScan(t, c->width, c->height, expected);
    ASSERT_EQ(rec.writes.size(), expected.size()) << "triangle " << n;
    for (const auto& [at, w] : expected) {
      const auto it = rec.writes.find(at);
      ASSERT_NE(it, rec.writes.end()) << "triangle " << n << " pixel " << at.first << "," << at.second;
      ASSERT_EQ(it->second.count, w.count) << "triangle " << n;
      ASSERT_EQ(it->second.u, w.u) << "triangle " << n << " pixel " << at.first << "," << at.second;
      ASSERT_EQ(it->second.v, w.v) << "triangle " << n << " pixel " << at.first << "," << at.second;
    }
  }
}

// Triangles of two to nine rows (most of a warp's), with the middle vertex's row at each place among
// them, on whole and fractional rows, thin (rows without a pixel) and wide, flipped both ways and across
// the tile seams: every pixel and its (u, v) equal the written-out rule's, bit for bit.
TEST_F(WarpTest, TrianglesOfAFewRowsEqualTheRowRuleWrittenOut) {
  const float tops[] = {100.3f, 101.0f, 237.6f, 238.0f};  // from 238: rows across the seam at 240
  const float widths[] = {0.7f, 5.5f};
  int drawn = 0;
  for (float top : tops) {
    for (int rows = 2; rows <= 9; ++rows) {
      const float bottom = std::ceil(top) + static_cast<float>(rows) - 0.25f;
      for (float mid = top; mid <= bottom; mid += 0.5f) {
        for (float width : widths) {
          for (float flip : {1.0f, -1.0f}) {
            // Left of and right of the long edge; and a copy across the column seam at 240.
            for (float x : {60.2f, 237.4f}) {
              const TBilinearTriangle t{{{x, top}, {x + flip * width, mid}, {x + 0.3f * flip, bottom}},
                                        {{0.5f, 1.0f}, {7.25f, 2.5f}, {3.0f, 9.0f}}};
              rec.writes.clear();
              CRect out;
              renderer.RenderTriangle(t.dst[0], t.dst[1], t.dst[2], t.src[0], t.src[1], t.src[2], out, false);
              std::map<std::pair<int, int>, warp_test::Write> expected;
              ReferenceScan(t, c->width, c->height, expected);
              const auto name = [&] {
                return testing::Message() << top << " " << rows << " " << mid << " " << width * flip << " " << x;
              };
              ASSERT_EQ(rec.writes.size(), expected.size()) << name();
              drawn += expected.empty() ? 0 : 1;
              for (const auto& [at, w] : expected) {
                const auto it = rec.writes.find(at);
                ASSERT_NE(it, rec.writes.end()) << name() << " pixel " << at.first << "," << at.second;
                ASSERT_EQ(it->second.count, w.count) << name();
                ASSERT_EQ(it->second.u, w.u) << name() << " pixel " << at.first << "," << at.second;
                ASSERT_EQ(it->second.v, w.v) << name() << " pixel " << at.first << "," << at.second;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(drawn, 100);
}

// Triangles whose bounds leave the unchecked rounding's range (a vertex far beyond the picture), touch
// signed zeros or hold a coordinate that is not a number: the pixels and (u, v) those that are numbers
// draw are the written-out rule's, their rectangle the floors and ceilings of their vertices' bounds, and
// one not a number draws nothing.
TEST_F(WarpTest, FarSignedZeroAndNotANumberVerticesTakeTheCheckedRounding) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct Case {
    const char* name;
    CPoint2D d0, d1, d2;
    bool drawn;
  } cases[] = {
      {"far right", {100.3f, 60.2f}, {107.6f, 61.1f}, {9000.5f, 65.7f}, true},
      {"far left", {-9000.5f, 40.2f}, {30.6f, 38.1f}, {25.2f, 47.7f}, true},
      {"far below", {50.2f, 20.3f}, {55.7f, 21.1f}, {52.2f, 8500.5f}, true},
      {"zeros", {-0.0f, 10.2f}, {12.4f, -0.0f}, {6.5f, 14.8f}, true},
      {"zeros on a tile seam", {240.0f, -0.0f}, {-0.0f, 3.5f}, {245.5f, 7.25f}, true},
      {"not a number", {50.2f, 20.3f}, {nan, 21.1f}, {52.2f, 30.5f}, false},
  };
  for (const Case& k : cases) {
    const TBilinearTriangle t{{k.d0, k.d1, k.d2}, {{0.0f, 0.0f}, {4.0f, 0.5f}, {1.5f, 3.0f}}};
    rec.writes.clear();
    CRect out;
    renderer.RenderTriangle(t.dst[0], t.dst[1], t.dst[2], t.src[0], t.src[1], t.src[2], out, false);
    if (!k.drawn) {
      EXPECT_TRUE(rec.writes.empty()) << k.name;
      continue;
    }
    std::map<std::pair<int, int>, warp_test::Write> expected;
    ReferenceScan(t, c->width, c->height, expected);
    EXPECT_FALSE(expected.empty()) << k.name;
    ASSERT_EQ(rec.writes.size(), expected.size()) << k.name;
    for (const auto& [at, w] : expected) {
      const auto it = rec.writes.find(at);
      ASSERT_NE(it, rec.writes.end()) << k.name << " pixel " << at.first << "," << at.second;
      EXPECT_EQ(it->second.u, w.u) << k.name;
      EXPECT_EQ(it->second.v, w.v) << k.name;
    }
    const float min_x = std::min({k.d0.x, k.d1.x, k.d2.x}), max_x = std::max({k.d0.x, k.d1.x, k.d2.x});
    const float min_y = std::min({k.d0.y, k.d1.y, k.d2.y}), max_y = std::max({k.d0.y, k.d1.y, k.d2.y});
    EXPECT_EQ(out, CRect(static_cast<SInt32>(std::floor(min_y)), static_cast<SInt32>(std::floor(min_x)),
                         static_cast<SInt32>(std::ceil(max_y)), static_cast<SInt32>(std::ceil(max_x))))
        << k.name;
  }
}

// Spans as the span procedure and the plain span procedure see them, in the order they get them.
struct SpanLog {
  std::vector<std::array<float, 4>> uv;  // u, v, du, dv
  std::vector<std::pair<UInt32*, SInt32>> runs;
  int calls = 0;
  static void Span(void* self, UInt32* pixel, SInt32 count, float u, float v, float du, float dv, SInt16, SInt16,
                   SInt16, SInt16, picture*, bool) {
    auto* log = static_cast<SpanLog*>(self);
    ++log->calls;
    log->uv.push_back({u, v, du, dv});
    log->runs.emplace_back(pixel, count);
  }
  static void Plain(const void* self, const TWarpSpan* spans, SInt32 count) {
    auto* log = const_cast<SpanLog*>(static_cast<const SpanLog*>(self));
    ++log->calls;
    for (SInt32 i = 0; i < count; ++i) {
      log->uv.push_back({spans[i].u, spans[i].v, spans[i].du, spans[i].dv});
      log->runs.emplace_back(spans[i].pixel, spans[i].count);
    }
  }
};

// The plain span procedure takes its spans in batches, held back by the renderer: yet every drawing call
// returns with all of them handed over, the same spans in the same order as the span procedure gets them,
// across tiles and over more spans than one batch holds.
TEST_F(WarpTest, APlainSpanProcedureGetsTheSpanProceduresSpansInOrderBeforeEachDrawingCallReturns) {
  // A quad across tiles, then a triangle; the spans logged when each call returns.
  const auto draw = [&](const SpanLog& log) {
    std::array<size_t, 2> logged{};
    Quad({{0, 0}, {256, 0}, {192, 256}, {64, 256}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    logged[0] = log.runs.size();
    CRect out;
    renderer.RenderTriangle({230.5f, 10.25f}, {260.0f, 30.0f}, {235.0f, 250.0f}, {0, 0}, {1, 0}, {0, 1}, out, false);
    logged[1] = log.runs.size();
    return logged;
  };
  SpanLog by_span, by_plain;
  renderer.SetPixelProc(&by_span, nullptr, nullptr);
  renderer.SetSpanProc(SpanLog::Span);
  const std::array<size_t, 2> span_logged = draw(by_span);
  renderer.SetPixelProc(&by_span, nullptr, nullptr);  // the span procedure set, the plain one stands in
  renderer.SetSpanProc(SpanLog::Span);
  renderer.SetPlainSpanProc(&by_plain, SpanLog::Plain);
  const std::array<size_t, 2> plain_logged = draw(by_plain);
  renderer.SetPlainSpanProc(nullptr, nullptr);
  EXPECT_GT(span_logged[0], 1000u);
  EXPECT_LT(span_logged[0], span_logged[1]);
  EXPECT_EQ(plain_logged, span_logged);
  EXPECT_EQ(by_span.runs.size(), span_logged[1]);  // the span procedure was not called with the plain one set
  EXPECT_LT(by_plain.calls, by_span.calls / 10);
  EXPECT_EQ(by_plain.runs, by_span.runs);
  EXPECT_EQ(by_plain.uv, by_span.uv);
}

// Spans held back for the plain span procedure point into their tile: they must be handed over before a
// load may take that tile for another cell. With a pool of 8 tiles, 6 of them held locked, a band across
// three tiles of a row fills the pool with its first two and has to take one of those for the third: the
// band still writes exactly its own pixels, where they belong, and every other pixel keeps its white.
TEST_F(WarpTest, SpansHeldBackAreHandedOverBeforeATileLoadTakesTheirTile) {
  struct Marker {
    static void Span(void*, UInt32*, SInt32, float, float, float, float, SInt16, SInt16, SInt16, SInt16, picture*,
                     bool) {}
    static void Plain(const void*, const TWarpSpan* spans, SInt32 count) {
      for (SInt32 i = 0; i < count; ++i) std::fill_n(spans[i].pixel, spans[i].count, 0x00123456u);
    }
  };
  ASSERT_TRUE(pool->init_tiles(8));
  Resize(960);  // 4 x 4 tiles
  IPictureDatabase* db = c->image;
  std::vector<ITile*> held;
  for (int row = 1; row <= 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      ITile* t = db->load_tile(static_cast<SInt16>(column), static_cast<SInt16>(row), false, false);
      ASSERT_NE(t, nullptr);
      t->Lock();
      held.push_back(t);
    }
  }
  renderer.SetContext(c, c, nullptr, 0.1f);
  renderer.SetPixelProc(nullptr, nullptr, nullptr);
  renderer.SetSpanProc(Marker::Span);
  renderer.SetPlainSpanProc(nullptr, Marker::Plain);
  const CRect out = Quad({{100, 100}, {600, 100}, {600, 110}, {100, 110}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  renderer.SetPlainSpanProc(nullptr, nullptr);
  EXPECT_EQ(pool->used_tiles, 8);
  for (ITile* t : held) t->Unlock();
  EXPECT_EQ(out, CRect(100, 100, 110, 600));
  for (int y = 90; y < 120; ++y) {
    const std::vector<UInt32> row = Row(db, y);
    for (int x = 0; x < c->width; ++x) {
      const bool inside = y >= 100 && y < 110 && x >= 100 && x < 600;
      ASSERT_EQ(row[x] & 0x00FFFFFF, inside ? 0x00123456u : 0x00FFFFFFu) << x << "," << y;
    }
  }
}

}  // namespace
