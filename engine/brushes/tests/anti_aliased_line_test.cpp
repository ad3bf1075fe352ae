#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numbers>
#include <span>
#include <type_traits>
#include <vector>

#include "engine/brushes/bristle/bristle_set.h"
#include "engine/brushes/lines/anti_aliased_line.h"
#include "engine/brushes/tests/bristle_test_support.h"
#include "engine/foundation/colour/double_to_fixed.h"
#include "engine/foundation/toolbox/wide_lanes.h"
#include "engine/media/colour/colormix_tables.h"
#include "engine/media/watercolour/water_color_layer.h"
#include "engine/picture/raster/colour_mixing.h"
#include "engine/picture/selection/masks.h"

using bristle_test::BristleCanvasTest;

namespace {

CPixel Colour(UInt32 w) {
  CPixel p;
  p.Put(w);
  return p;
}

// Lines in groups of four for drawing together: awkward lines in groups (both major axes in both directions,
// joints in each of the four cases of the rule, with the same major axis and not meeting, a group whose first
// line moves the step to another tile, ends on and just beyond the tiles' clips grown by two pixels and past
// the picture, zero and tiny extents, exact horizontals, verticals and diagonals, opacities not a number, far
// from 0..1 or 0 throughout, lines across tile seams and corners, and rectangles ending on a tile's last column
// or row or one pixel past it), then lines turning from one to the next, and last a group with ends far away,
// infinite or not numbers. On a 480 x 480 canvas; the tips of all but the last group are preloaded.
struct GroupLine {
  float x0, y0, x1, y1, o0, o1;
  float px0, py0;  // the previous segment's start; it ends at (x0, y0) unless `apart`
  bool joined, apart;
};
std::vector<GroupLine> AwkwardLines() {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  using Group = std::array<GroupLine, 4>;
  const Group table[] = {
      // Shallow and steep, forward and backward, with opacity ramps, on tile (0, 0).
      Group{{{20.2f, 30.3f, 45.7f, 34.1f, 0.8f, 0.6f, 0, 0, false, false},
             {60.5f, 80.2f, 57.1f, 45.9f, 0.3f, 0.9f, 0, 0, false, false},
             {100.4f, 40.6f, 88.8f, 37.2f, 1.0f, 0.2f, 0, 0, false, false},
             {120.6f, 20.5f, 122.4f, 56.0f, 0.7f, 0.7f, 0, 0, false, false}}},
      // Ends within two pixels left of and above the picture on tile (0, 0), on and off the half pixel (negative 16.16
      // values on the tile and in the rectangles).
      Group{{{-1.5f, 10.25f, 12.0f, 14.5f, 0.8f, 0.6f, 0, 0, false, false},
             {5.0f, -1.75f, 8.5f, 20.0f, 0.7f, 0.7f, 0, 0, false, false},
             {-0.5f, -0.5f, 6.0f, 9.0f, 0.9f, 0.5f, 0, 0, false, false},
             {14.0f, 3.0f, -1.25f, -0.75f, 0.6f, 0.9f, 0, 0, false, false}}},
      // Joints: x-major to y-major going down-right and up-left, y-major to x-major, the same major axis,
      // and a previous segment that ends elsewhere.
      Group{{{110.0f, 95.0f, 112.0f, 85.0f, 0.8f, 0.8f, 100.0f, 100.0f, true, false},
             {115.0f, 84.0f, 112.0f, 94.0f, 0.6f, 0.6f, 125.0f, 80.0f, true, false},
             {62.0f, 165.0f, 52.0f, 167.0f, 0.9f, 0.9f, 63.0f, 155.0f, true, false},
             {150.0f, 150.0f, 160.0f, 155.0f, 0.7f, 0.7f, 140.0f, 148.0f, true, false}}},
      Group{{{170.0f, 95.0f, 172.0f, 85.0f, 0.8f, 0.8f, 160.0f, 100.0f, true, true},
             {127.5f, 70.25f, 140.0f, 66.0f, 0.5f, 0.5f, 125.0f, 80.0f, true, false},
             {97.75f, 107.5f, 95.0f, 118.0f, 0.9f, 0.9f, 100.0f, 97.0f, true, false},
             {200.0f, 200.0f, 188.0f, 204.0f, 0.6f, 0.6f, 202.0f, 190.0f, true, false}}},
      // The first line moves the step to tile (1, 0); the others start on and just beyond its grown clip.
      Group{{{250.2f, 20.3f, 275.7f, 24.1f, 0.8f, 0.6f, 0, 0, false, false},
             {238.0f, 30.5f, 260.0f, 33.5f, 0.7f, 0.7f, 0, 0, false, false},
             {237.99f, 40.5f, 260.0f, 43.5f, 0.7f, 0.7f, 0, 0, false, false},
             {300.5f, 238.0f, 303.5f, 260.0f, 0.6f, 0.6f, 0, 0, false, false}}},
      // On tile (1, 0) from the start: its grown clip's left edge, the picture's right edge and past it.
      Group{{{238.0f, 50.5f, 250.0f, 53.5f, 0.7f, 0.7f, 0, 0, false, false},
             {460.0f, 60.5f, 482.0f, 63.5f, 0.9f, 0.9f, 0, 0, false, false},
             {460.0f, 70.5f, 482.01f, 73.5f, 0.9f, 0.9f, 0, 0, false, false},
             {470.5f, 100.0f, 473.5f, 120.0f, 0.5f, 0.5f, 0, 0, false, false}}},
      // Zero and tiny extents, exact horizontals and verticals (on and off the half pixel), diagonals.
      Group{{{300.0f, 130.0f, 300.0f, 130.0f, 0.8f, 0.8f, 0, 0, false, false},
             {320.25f, 150.75f, 320.5f, 150.9f, 0.7f, 0.7f, 0, 0, false, false},
             {330.0f, 170.0f, 350.0f, 170.0f, 0.9f, 0.9f, 0, 0, false, false},
             {360.0f, 180.0f, 360.0f, 200.0f, 0.6f, 0.6f, 0, 0, false, false}}},
      Group{{{350.0f, 120.3f, 330.0f, 120.3f, 0.9f, 0.9f, 0, 0, false, false},
             {300.7f, 180.0f, 300.7f, 200.0f, 0.6f, 0.6f, 0, 0, false, false},
             {420.2f, 100.1f, 440.2f, 100.1f, 0.5f, 0.8f, 0, 0, false, false},
             {450.6f, 140.0f, 450.6f, 110.0f, 0.8f, 0.4f, 0, 0, false, false}}},
      Group{{{380.0f, 180.0f, 400.0f, 200.0f, 0.6f, 0.6f, 0, 0, false, false},
             {410.0f, 200.0f, 390.0f, 220.0f, 0.6f, 0.4f, 0, 0, false, false},
             {340.3f, 180.9f, 340.8f, 182.6f, 0.6f, 0.6f, 0, 0, false, false},
             {330.9f, 200.2f, 332.5f, 200.8f, 0.9f, 0.9f, 0, 0, false, false}}},
      // Opacity: 0 throughout, beyond 0..1, far beyond and not a number.
      Group{{{260.0f, 210.0f, 280.0f, 212.0f, 0.0f, 0.0f, 0, 0, false, false},
             {398.9f, 130.1f, 390.2f, 160.3f, 1.4f, -0.2f, 0, 0, false, false},
             {260.0f, 60.0f, 280.0f, 62.0f, 4e4f, 4e4f, 0, 0, false, false},
             {260.0f, 70.0f, 280.0f, 72.0f, nan, 0.5f, 0, 0, false, false}}},
      // Lines whose ends lie within two pixels of both tiles (0, 0) and (1, 0), on one of them after lines
      // that move the step from the other.
      Group{{{20.0f, 400.0f, 30.0f, 404.0f, 0.8f, 0.8f, 0, 0, false, false},
             {300.0f, 200.0f, 310.0f, 203.0f, 0.8f, 0.8f, 0, 0, false, false},
             {100.0f, 200.0f, 110.0f, 203.0f, 0.8f, 0.8f, 0, 0, false, false},
             {120.0f, 210.0f, 130.0f, 213.0f, 0.8f, 0.8f, 0, 0, false, false}}},
      Group{{{300.0f, 210.0f, 310.0f, 213.0f, 0.8f, 0.8f, 0, 0, false, false},
             {240.6f, 60.2f, 241.4f, 75.7f, 0.8f, 0.8f, 0, 0, false, false},
             {200.0f, 215.0f, 210.0f, 218.0f, 0.8f, 0.8f, 0, 0, false, false},
             {330.0f, 220.0f, 340.0f, 223.0f, 0.8f, 0.8f, 0, 0, false, false}}},
      Group{{{200.0f, 210.0f, 210.0f, 213.0f, 0.8f, 0.8f, 0, 0, false, false},
             {238.1f, 80.2f, 238.4f, 95.7f, 0.8f, 0.8f, 0, 0, false, false},
             {100.0f, 220.0f, 110.0f, 223.0f, 0.8f, 0.8f, 0, 0, false, false},
             {300.0f, 230.0f, 310.0f, 233.0f, 0.8f, 0.8f, 0, 0, false, false}}},
      // Across the seam of tiles (0, 1) and (1, 1), back on tile (1, 0), then on tile (0, 1).
      Group{{{230.0f, 300.0f, 250.0f, 305.0f, 0.8f, 0.8f, 0, 0, false, false},
             {300.0f, 100.0f, 320.0f, 104.0f, 0.8f, 0.8f, 0, 0, false, false},
             {100.0f, 300.0f, 120.0f, 330.0f, 0.8f, 0.8f, 0, 0, false, false},
             {130.0f, 300.0f, 160.0f, 310.0f, 0.8f, 0.8f, 0, 0, false, false}}},
      // Lines moving the step from tile to tile: to tile (1, 1) with an opacity far beyond 0..1, a line
      // there, to tile (0, 1) with opacity 0 throughout; then to tile (1, 0), to tile (1, 1) by the picture's
      // right and bottom edges (inside and past the edge of a 470-pixel canvas), and to tile (0, 0).
      Group{{{40.0f, 60.0f, 60.0f, 64.0f, 0.8f, 0.8f, 0, 0, false, false},
             {300.0f, 300.0f, 320.0f, 303.0f, 4e4f, 4e4f, 0, 0, false, false},
             {310.0f, 320.0f, 330.0f, 318.0f, 0.6f, 0.9f, 0, 0, false, false},
             {100.0f, 400.0f, 120.0f, 404.0f, 0.0f, 0.0f, 0, 0, false, false}}},
      Group{{{300.0f, 140.0f, 320.0f, 144.0f, 0.8f, 0.8f, 0, 0, false, false},
             {455.5f, 440.2f, 467.8f, 466.1f, 0.7f, 0.5f, 0, 0, false, false},
             {462.3f, 450.6f, 476.9f, 454.4f, 0.9f, 0.9f, 0, 0, false, false},
             {60.0f, 80.0f, 50.0f, 95.0f, 0.8f, 0.8f, 0, 0, false, false}}},
      // Rectangles ending on a tile's last column or row (on one tile) and one pixel further (on two), each
      // after a line on another tile; then lines across seams and corners with both ends more than two
      // pixels from the seam (clipped on every tile), one through three tiles of a corner's four.
      Group{{{225.0f, 150.2f, 239.5f, 152.1f, 0.8f, 0.8f, 0, 0, false, false},
             {226.0f, 160.2f, 240.25f, 162.1f, 0.7f, 0.9f, 0, 0, false, false},
             {150.2f, 225.0f, 152.1f, 239.5f, 0.8f, 0.8f, 0, 0, false, false},
             {160.2f, 226.0f, 162.1f, 240.25f, 0.9f, 0.6f, 0, 0, false, false}}},
      Group{{{236.2f, 60.4f, 251.3f, 58.1f, 0.7f, 0.9f, 0, 0, false, false},
             {186.1f, 257.9f, 180.5f, 232.7f, 0.8f, 0.5f, 0, 0, false, false},
             {255.3f, 226.4f, 228.8f, 253.2f, 0.6f, 0.9f, 0, 0, false, false},
             {120.0f, 200.0f, 330.0f, 280.0f, 0.9f, 0.4f, 0, 0, false, false}}},
  };
  // Then lines turning by 3 degrees from one to the next, over tile (0, 0) and then over tile (1, 1) (most
  // of them after a line on the same tile), each joined to a previous segment at right angles to it; and last
  // ends outside the picture, far away, infinite and not numbers (not among the preloaded tips, which they
  // would keep from being preloaded).
  std::vector<Group> groups(std::begin(table), std::end(table));
  for (int i = 0; i < 360; i += 12) {
    Group group;
    for (int j = 0; j < 4; ++j) {
      const int k = i + 3 * j;
      const double angle = (k + 0.37) * std::numbers::pi / 180.0, length = 6.0 + (k % 7) * 1.3;
      const int corner = k < 180 ? 20 : 260;
      const float x0 = static_cast<float>(corner + (k * 37) % 200) + 0.13f * static_cast<float>(k % 5);
      const float y0 = static_cast<float>(corner + (k * 53) % 200) + 0.29f * static_cast<float>(k % 3);
      const float dx = static_cast<float>(length * std::cos(angle)), dy = static_cast<float>(length * std::sin(angle));
      const float o = 0.3f + 0.2f * static_cast<float>(k % 4);
      group[static_cast<size_t>(j)] =
          GroupLine{x0, y0, x0 + dx, y0 + dy, o, k % 2 == 0 ? o : 1.0f - o, x0 + dy, y0 - dx, true, false};
    }
    groups.push_back(group);
  }
  groups.push_back(Group{{{-50.0f, -40.0f, -10.0f, -30.0f, 0.8f, 0.8f, 0, 0, false, false},
                          {nan, 80.0f, 270.0f, 100.0f, 0.8f, 0.8f, 0, 0, false, false},
                          {260.0f, 140.0f, inf, 142.0f, 0.8f, 0.8f, 0, 0, false, false},
                          {4e4f, 150.0f, 250.0f, 160.0f, 0.8f, 0.8f, 0, 0, false, false}}});
  std::vector<GroupLine> lines;
  for (const Group& group : groups) lines.insert(lines.end(), group.begin(), group.end());
  return lines;
}

// How lines are drawn: the first `lead` one by one, then in groups of eight (with `eights`), then in groups of
// four, then the rest one by one; `size` 1 draws every line one by one. With `part` (1 to 7) the lines after
// the eights are drawn `part` at a time (the last time fewer) as the first lines of a group of eight instead.
struct Drawing {
  size_t lead;
  bool eights;
  int size;
  int part = 0;
  // The lines after the lead all at once, eight a set, as a step hands them over.
  bool sets = false;
};

class LineTest : public BristleCanvasTest {
 protected:
  void SetUp() override {
    BristleCanvasTest::SetUp();
    line.SetContext(c, c, nullptr, CRect(0, 0, c->height, c->width));
  }
  // For each case, with the SSE2 form and then with wide lanes allowed: the pixels `paint(k, general)`
  // leaves by the fast path (general false) and by the general column loop, handed to `check`.
  template <class Case, size_t kCount, class Paint, class Check>
  static void FastAndGeneralInBothForms(const Case (&cases)[kCount], Paint paint, Check check) {
    for (const bool allowed : {false, true}) {
      SetWideLanes(allowed);
      SCOPED_TRACE(allowed ? "wide lanes allowed" : "SSE2 lanes");
      for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x0 << "," << k.y0 << " -> " << k.x1 << "," << k.y1);
        check(paint(k, false), paint(k, true));
      }
    }
  }
  // A black segment at constant opacity through the tile walks.
  CRect Draw(float x0, float y0, float x1, float y1, float opacity, bool preloaded = false) {
    CRect out;
    line.PictureLineTo(x0, y0, opacity, Colour(0), x1, y1, opacity, Colour(0), out, false, false, preloaded);
    return out;
  }
  // A segment with its opacity at each end.
  struct Segment {
    float x0, y0, o0, x1, y1, o1;
  };
  // The pixels of a size x size canvas filled by `pattern` (x, y -> pixel) and painted with the segments,
  // each a colour ramp (colour, colour ^ ramp; colour moving by `step` from one segment to the next),
  // with the tips of the first `tips` segments preloaded when `preloaded` is set.
  template <class Pattern>
  std::vector<UInt32> PaintSegments(int size, std::span<const Segment> segments, size_t tips, bool preloaded,
                                    Pattern pattern, UInt32 colour, UInt32 ramp, UInt32 step) {
    std::vector<TBristlePoint> points(tips);
    for (size_t i = 0; i < tips; ++i) {
      points[i].x0 = segments[i].x0, points[i].y0 = segments[i].y0;
      points[i].x1 = segments[i].x1, points[i].y1 = segments[i].y1;
    }
    TSpeckleDef set{};
    set.bristles = points.data();
    set.count = static_cast<SInt32>(points.size());
    for (int y = 0; y < size; ++y) {
      std::vector<UInt32> row(static_cast<size_t>(size));
      for (int x = 0; x < size; ++x) row[static_cast<size_t>(x)] = pattern(x, y);
      RIP_pb_put(c->image, static_cast<SInt16>(y), 0, static_cast<SInt16>(size), row.data());
    }
    if (preloaded) line.PreloadTiles(set, false);
    for (const Segment& k : segments) {
      CRect out;
      line.PictureLineTo(k.x0, k.y0, k.o0, Colour(colour), k.x1, k.y1, k.o1, Colour(colour ^ ramp), out, false,
                         false, preloaded);
      colour += step;
    }
    if (preloaded) line.UnlockTiles();
    std::vector<UInt32> pixels;
    for (int y = 0; y < size; ++y) {
      const std::vector<UInt32> row = Row(c->image, y);
      pixels.insert(pixels.end(), row.begin(), row.end());
    }
    return pixels;
  }
  // How many pixels differ between the paintings without and with the preload, and how many of the first
  // differ from the pattern it was painted on.
  struct Comparison {
    int differing = 0, painted = 0;
  };
  template <class Pattern>
  static Comparison Compare(int size, const std::vector<UInt32>& walked, const std::vector<UInt32>& preloaded,
                            Pattern pattern) {
    Comparison result;
    for (size_t i = 0; i < walked.size(); ++i) {
      result.differing += walked[i] != preloaded[i];
      const int x = static_cast<int>(i % static_cast<size_t>(size));
      const int y = static_cast<int>(i / static_cast<size_t>(size));
      result.painted += (walked[i] & 0xFFFFFF) != pattern(x, y);
    }
    return result;
  }
  // The canvas painted with the lines drawn as `drawing` has it, and the lines' rectangles.
  struct PaintedLines {
    std::vector<UInt32> pixels;
    std::vector<CRect> rects;
  };
  static UInt32 GroupPattern(int x, int y) {
    return static_cast<UInt32>((x * 5 + y * 3) & 0xFF) << 16 | (x ^ y) << 8 | y;
  }
  // body(lines, by_one) for the awkward lines and those lines drawn one by one, on the 480-pixel canvas and on
  // one whose right and bottom tiles the picture's edge cuts at 230 pixels, with the wide lanes off and, where
  // the processor has them, on; true when it has them.
  template <class Body>
  bool OnBothCanvasesInLanesOrNot(Body body) {
    const WideLanesKept kept;
    const bool wide = WideLanes();
    for (const SInt16 side : {480, 470}) {
      Resize(side);
      const std::vector<GroupLine> lines = AwkwardLines();
      const PaintedLines by_one = PaintGroupLines(lines, Drawing{0, false, 1});
      for (const bool allowed : {false, true}) {
        if (allowed && !wide) continue;
        SetWideLanes(allowed);
        SCOPED_TRACE(testing::Message() << "side " << side << " wide " << allowed);
        body(lines, by_one);
      }
    }
    return wide;
  }
  // The lines painted as `drawing` draws them paint and report their rectangles as `by_one` does, and paint
  // more than a few pixels.
  void ExpectPaintsAs(const PaintedLines& by_one, const std::vector<GroupLine>& lines, Drawing drawing) {
    const PaintedLines painted = PaintGroupLines(lines, drawing);
    EXPECT_EQ(by_one.rects, painted.rects);
    const Comparison result = Compare(c->width, by_one.pixels, painted.pixels, GroupPattern);
    EXPECT_EQ(result.differing, 0);
    EXPECT_GT(result.painted, 1000);
  }
  // On the fixture's square canvas (480 pixels for the awkward lines' tiles, or less to cut its right and
  // bottom tiles at the picture's edge). Line i's colour goes from first + i x step (modulo 2^24) to that
  // colour exclusive-or `ramp`.
  PaintedLines PaintGroupLines(const std::vector<GroupLine>& lines, Drawing drawing, UInt32 first = 0x2050F0,
                               UInt32 ramp = 0xF0A01F, UInt32 step = 0x1D0B37) {
    const SInt16 side = c->width;
    for (int y = 0; y < side; ++y) {
      std::vector<UInt32> row(static_cast<size_t>(side));
      for (int x = 0; x < side; ++x) row[static_cast<size_t>(x)] = GroupPattern(x, y);
      RIP_pb_put(c->image, static_cast<SInt16>(y), 0, side, row.data());
    }
    line.SetContext(c, c, nullptr, CRect(0, 0, c->height, c->width));
    std::vector<TBristlePoint> tips;
    for (size_t i = 0; i + 4 < lines.size(); ++i) {
      const GroupLine& k = lines[i];
      TBristlePoint tip{};
      tip.x0 = k.x0, tip.y0 = k.y0, tip.x1 = k.x1, tip.y1 = k.y1;
      tips.push_back(tip);
    }
    TSpeckleDef set{};
    set.bristles = tips.data();
    set.count = static_cast<SInt32>(tips.size());
    line.PreloadTiles(set, false);
    std::vector<CLineState> states(lines.size());
    std::vector<CPlainLine> plain(lines.size());
    UInt32 colour = first;
    for (size_t i = 0; i < lines.size(); ++i) {
      const GroupLine& k = lines[i];
      states[i] = CLineState{k.px0, k.py0, k.apart ? k.x0 + 1.0f : k.x0, k.y0};
      plain[i] = CPlainLine{k.x0,
                            k.y0,
                            k.x1,
                            k.y1,
                            k.o0,
                            k.o1,
                            Colour(colour),
                            Colour(colour ^ ramp),
                            k.joined ? &states[i] : nullptr};
      colour = (colour + step) & 0xFFFFFF;
    }
    PaintedLines painted;
    painted.rects.resize(lines.size());
    size_t i = 0;
    auto one = [&] {
      const CPlainLine& k = plain[i];
      line.SetLineState(k.state);
      line.PictureLineTo(k.x0, k.y0, k.o0, k.c0, k.x1, k.y1, k.o1, k.c1, painted.rects[i], false, false, true);
      ++i;
    };
    auto group = [&](auto size) {
      constexpr size_t kSize = decltype(size)::value;
      CPlainLine in[kSize];
      CRect out[kSize];
      std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(i), kSize, in);
      line.PictureLinesTo(in, out, false, true);
      std::copy_n(out, kSize, painted.rects.begin() + static_cast<std::ptrdiff_t>(i));
      i += kSize;
    };
    // The places past a short group's lines hold lines it does not draw: the group's next ones (any values
    // do), or copies of its last one at the end.
    auto part = [&](size_t size) {
      const size_t n = std::min(size, lines.size() - i);
      CPlainLine in[8];
      CRect out[8];
      for (size_t k = 0; k < 8; ++k) in[k] = plain[std::min(i + k, lines.size() - 1)];
      line.PictureLinesTo(in, static_cast<int>(n), out, false, true);
      std::copy_n(out, n, painted.rects.begin() + static_cast<std::ptrdiff_t>(i));
      i += n;
    };
    auto all_sets = [&] {
      const size_t n = lines.size() - i, groups = (n + 7) / 8;
      std::vector<CPlainLines> sets(groups);
      std::vector<CRect> out(8 * groups);
      for (size_t k = 0; k < 8 * groups; ++k) {
        const CPlainLine& l = plain[i + std::min(k, n - 1)];
        CPlainLines& set = sets[k / 8];
        const size_t at = k % 8;
        set.x0[at] = l.x0, set.y0[at] = l.y0, set.x1[at] = l.x1, set.y1[at] = l.y1, set.o0[at] = l.o0;
        set.o1[at] = l.o1, set.c0[at] = l.c0.Get(), set.c1[at] = l.c1.Get(), set.state[at] = l.state;
      }
      line.PictureLineSets(sets.data(), static_cast<SInt32>(n), out.data(), false, true);
      std::copy_n(out.begin(), n, painted.rects.begin() + static_cast<std::ptrdiff_t>(i));
      i = lines.size();
    };
    if (drawing.size > 1) {
      while (i < drawing.lead) one();
      if (drawing.sets) all_sets();
      if (drawing.eights)
        while (i + 8 <= lines.size()) group(std::integral_constant<size_t, 8>{});
      if (drawing.part > 0)
        while (i < lines.size()) part(static_cast<size_t>(drawing.part));
      while (i + 4 <= lines.size()) group(std::integral_constant<size_t, 4>{});
    }
    while (i < lines.size()) one();
    line.SetLineState(nullptr);
    line.UnlockTiles();
    for (int y = 0; y < side; ++y) {
      const std::vector<UInt32> row = Row(c->image, y);
      painted.pixels.insert(painted.pixels.end(), row.begin(), row.end());
    }
    return painted;
  }
  CAntiAliasedLine line;
};

// Black over white at amount E = coverage x 257: 255 + ((-255 E + 32768) >> 16).
//   coverage 256 (E 65792): 255 - 256 -> clamped 0;  coverage 128 (E 32896): 255 - 128 = 127.
TEST_F(LineTest, AHorizontalSegmentCoversItsThreeColumnsFullyAndNothingAround) {
  for (float opacity : {1.0f, 0.5f}) {
    Resize(480);
    line.SetContext(c, c, nullptr, CRect(0, 0, c->height, c->width));
    const CRect out = Draw(2.0f, 10.0f, 5.0f, 10.0f, opacity);
    const UInt32 inside = opacity == 1.0f ? 0x000000 : 0x7F7F7F;
    for (int x = 2; x <= 4; ++x) EXPECT_EQ(Pixel(x, 10), inside) << x << " at opacity " << opacity;
    for (auto [x, y] : {std::pair{1, 10}, {5, 10}, {3, 9}, {3, 11}}) EXPECT_EQ(Pixel(x, y), 0xFFFFFFu) << x << "," << y;
    // Rows (10.5 - 0.5) >> 16 = 10 to (10.5 + 0.5 + 0xFFFF) >> 16 = 11; columns 2 to (5 + 0xFFFF) >> 16 = 5.
    EXPECT_EQ(out, CRect(10, 2, 11, 5));
  }
}

// J(c, a) = (m c) >> 8, m = (a (65536 / n)) >> 8, n = 256 - ((c (256 - a)) >> 8).
TEST(LineCoverage, FirstColumnsJoinAndLastColumnsTakeThePlainWeight) {
  // c 128, a 128: n = 192, 65536 / 192 = 341, m = 170, J = 85; plain (128 x 128) >> 8 = 64.
  EXPECT_EQ(JoinWeight(128, 128), 85);
  EXPECT_EQ(JoinWeight(256, 256), 256);
  EXPECT_EQ(JoinWeight(256, 1), 256);  // n = 1: m = 256
  EXPECT_EQ(JoinWeight(0, 100), 0);
  // Every coverage and cap the rasteriser can give follows the rule with its division.
  for (SInt32 c = 0; c <= 256; ++c)
    for (SInt32 a = 0; a <= 256; ++a) {
      const SInt32 n = 256 - ((c * (256 - a)) >> 8);
      const SInt32 m = n == 0 ? 256 : (a * (65536 / n)) >> 8;
      ASSERT_EQ(JoinWeight(c, a), (m * c) >> 8) << c << ", " << a;
    }
  // A one-row column whose band starts on a row boundary: f_top 128 doubled is 256.
  // First column half covered (X0 = 2.5): forward J(256, 128) = 256, backward (128 x 256) >> 8 = 128.
  const SInt32 lo = 10 << 16, hi = 11 << 16, X0 = 0x28000, X1 = 5 << 16;
  struct Case {
    bool forward;
    bool first;
    bool last;
    SInt32 O;
    SInt32 expected;
  } cases[] = {
      {true, true, false, 0x10000, 256},  {false, true, false, 0x10000, 128},
      {true, false, false, 0x20000, 256},  // opacity above 1 leaves coverage unscaled
      {true, false, false, 0x8000, 128},   {true, false, false, 0x10000, 256},
      {true, false, true, 0x10000, 256},   // X1 on a boundary: b = 256
  };
  for (const Case& k : cases) {
    SInt32 cov[1];
    calc_fractions_1_pixel_case(lo, hi, X0, X1, k.O, false, k.first, k.last, k.forward, 128, cov);
    EXPECT_EQ(cov[0], k.expected) << k.forward << k.first << k.last << " O " << k.O;
  }
  // Sampling ignores opacity: 0x8000 still gives 256.
  SInt32 cov[1];
  calc_fractions_1_pixel_case(lo, hi, X0, X1, 0x8000, true, false, false, true, 128, cov);
  EXPECT_EQ(cov[0], 256);
}

TEST_F(LineTest, AZeroLengthSegmentDrawsNothing) {
  const CRect out = Draw(5.5f, 3.0f, 5.5f, 3.0f, 1.0f);
  EXPECT_TRUE(out.Null());
  for (int y = 1; y < 6; ++y)
    for (int x = 3; x < 8; ++x) EXPECT_EQ(Pixel(x, y), 0xFFFFFFu);
}

TEST_F(LineTest, OpacityAboveOneDrawsLikeOneAndOpacityZeroDrawsNothing) {
  Draw(10.0f, 20.0f, 30.0f, 20.0f, 2.0f);
  for (int x = 10; x < 30; ++x) EXPECT_EQ(Pixel(x, 20), 0u) << x;
  // Opacity 0 or below from end to end paints nothing, through the walk or inside a preloaded rectangle,
  // and still reports the rectangle it covers; a ramp up from 0 paints.
  const CRect walked = Draw(10.0f, 40.0f, 30.0f, 40.0f, 0.0f);
  for (int x = 8; x < 32; ++x) EXPECT_EQ(Pixel(x, 40), 0xFFFFFFu) << x;
  for (float opacity : {0.0f, -0.5f}) {
    TSpeckleDef set{};
    TBristlePoint b{};
    b.x0 = 10.0f, b.y0 = 60.0f, b.x1 = 30.0f, b.y1 = 60.0f;
    set.bristles = &b;
    set.count = 1;
    line.PreloadTiles(set, false);
    const CRect preloaded = Draw(10.0f, 60.0f, 30.0f, 60.0f, opacity, true);
    CRect ramp;
    line.PictureLineTo(10.0f, 60.0f, 0.0f, Colour(0), 30.0f, 60.0f, 1.0f, Colour(0), ramp, false, false, true);
    line.UnlockTiles();
    EXPECT_EQ(preloaded.left, walked.left);
    EXPECT_EQ(preloaded.right, walked.right);
    EXPECT_EQ(preloaded.bottom - preloaded.top, walked.bottom - walked.top);
    EXPECT_EQ(Pixel(10, 60), 0xFFFFFFu) << opacity;
    EXPECT_NE(Pixel(29, 60), 0xFFFFFFu) << opacity;
    Fill(0, 55, 64, 66, 0x00FFFFFFu);
  }
}

// A preload pins the tiles under the box of the bristles' starts and ends grown by three pixels (four past
// the far edges): each side of the box from a different bristle and end; an end that is not a number is
// passed over, while a first start that is not a number keeps the preload off.
TEST_F(LineTest, APreloadPinsTheTilesUnderTheBoxOfTheBristlesStartsAndEnds) {
  Resize(480);
  line.SetContext(c, c, nullptr, CRect(0, 0, c->height, c->width));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<std::array<float, 4>> bristles;  // x0, y0, x1, y1
    std::array<bool, 4> pinned;                 // tiles (0,0), (1,0), (0,1), (1,1) as (column, row)
  } cases[] = {
      {"inside one tile", {{100, 100, 110, 120}, {150, 90, 140, 95}}, {true, false, false, false}},
      {"a later end reaches right", {{100, 100, 110, 120}, {150, 90, 250, 95}}, {true, true, false, false}},
      {"a later start reaches down", {{100, 100, 110, 120}, {150, 250, 140, 95}}, {true, false, true, false}},
      {"an end reaches right within the margin", {{100, 100, 237.2f, 120}}, {true, true, false, false}},
      {"a start reaches up and left from below", {{300, 300, 310, 320}, {242.6f, 242.6f, 260, 260}},
       {true, true, true, true}},
      {"a later end that is not a number", {{100, 100, 110, 120}, {150, 90, nan, 300}}, {true, false, true, false}},
      {"a first start that is not a number", {{nan, 100, 110, 120}, {150, 90, 140, 95}}, {false, false, false, false}},
  };
  IPictureDatabase* db = c->image;
  auto locked = [&](int column, int row) {
    ITile* tile = db->GetTileControl(row * db->GetXTiles() + column)->GetTile();
    return tile != nullptr && tile->GetFlag(kTileLocked);
  };
  for (const Case& k : cases) {
    std::vector<TBristlePoint> points(k.bristles.size());
    for (size_t i = 0; i < points.size(); ++i) {
      points[i].x0 = k.bristles[i][0], points[i].y0 = k.bristles[i][1];
      points[i].x1 = k.bristles[i][2], points[i].y1 = k.bristles[i][3];
    }
    TSpeckleDef set{};
    set.bristles = points.data();
    set.count = static_cast<SInt32>(points.size());
    line.PreloadTiles(set, false);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(locked(t % 2, t / 2), k.pinned[static_cast<size_t>(t)]) << k.name << " tile " << t;
    line.UnlockTiles();
    for (int t = 0; t < 4; ++t) EXPECT_FALSE(locked(t % 2, t / 2)) << k.name << " tile " << t;
  }
}

// Tiles are 240 pixels: the segment is drawn in both, each clipped 2 pixels beyond its tile; the clipped
// ends fall outside the tile, so the seam carries the same weight as the rest.
TEST_F(LineTest, ASegmentAcrossATileBoundaryIsDrawnInBothTilesWithoutASeam) {
  for (bool preloaded : {false, true}) {
    const float y = preloaded ? 300.0f : 100.0f;
    if (preloaded) {
      TSpeckleDef set{};
      TBristlePoint b{};
      b.x0 = 220.0f, b.y0 = y, b.x1 = 260.0f, b.y1 = y;
      set.bristles = &b;
      set.count = 1;
      line.PreloadTiles(set, false);
    }
    Draw(220.0f, y, 260.0f, y, 0.5f, preloaded);
    if (preloaded) line.UnlockTiles();
    for (int x = 220; x < 260; ++x) EXPECT_EQ(Pixel(x, static_cast<int>(y)), 0x7F7F7Fu) << x << " preloaded " << preloaded;
    EXPECT_EQ(Pixel(219, static_cast<int>(y)), 0xFFFFFFu);
    EXPECT_EQ(Pixel(260, static_cast<int>(y)), 0xFFFFFFu);
  }
  // A y-major segment across the tile row boundary at 240: every row of it is painted.
  Draw(400.0f, 220.0f, 400.0f, 260.0f, 1.0f);
  for (int y = 220; y < 260; ++y) EXPECT_EQ(Pixel(400, y), 0u) << y;
}

TEST_F(LineTest, ClippedEndsTakeTheInterpolatedOpacityAndColour) {
  line.SetLowLevelContext(nullptr, false, CRect(0, 0, 240, 240));
  float x0 = -10.0f, y0 = 5.0f, o0 = 0.0f, t0 = 0.0f, x1 = 30.0f, y1 = 5.0f, o1 = 1.0f, t1 = 1.0f;
  CPixel c0 = Colour(0x000000), c1 = Colour(0xFFFFFF);
  ASSERT_TRUE(line.Clip(x0, y0, o0, t0, c0, x1, y1, o1, t1, c1, false));
  // The start moves to the left edge less the margin, x = -2: the fraction 8/40 = 0.2 of the way.
  EXPECT_FLOAT_EQ(x0, -2.0f);
  EXPECT_FLOAT_EQ(o0, 0.2f);
  EXPECT_FLOAT_EQ(t0, 0.2f);
  // LocalMix by fix(0.2) >> 8 = 51: 0 + ((255 x 51 x 257 + 0x8000) >> 16) = 51 per channel.
  EXPECT_EQ(c0.Get(), 0x333333u);
  float a = 300.0f, b = 5.0f, o = 0, t = 0, e = 320.0f, f = 5.0f, p = 1, q = 1;
  EXPECT_FALSE(line.Clip(a, b, o, t, c0, e, f, p, q, c1, false));  // wholly right of the tile
}

TEST_F(LineTest, OnATilingPictureTheWrapAroundCopyIsDrawnAndOutHoldsTheUnion) {
  c->wraps = 1;
  c->wrap_type = 1;
  const CRect out = Draw(470.0f, 50.0f, 490.0f, 50.0f, 1.0f);
  for (int x : {470, 479, 0, 9}) EXPECT_EQ(Pixel(x, 50), 0u) << x;  // 480..489 wrap to 0..9
  EXPECT_EQ(Pixel(11, 50), 0xFFFFFFu);
  EXPECT_EQ(Pixel(460, 50), 0xFFFFFFu);
  EXPECT_EQ(out.left, 0);
  EXPECT_EQ(out.right, 480);
}

// After an x-major segment going right and up, a y-major one going right and up starts one row lower:
// (20, 15) -> (20 + dx/dy, 16) = (19.8, 16); its rectangle's bottom row grows from 15 to 16.
TEST_F(LineTest, AJointWhereTheMajorAxisChangesMovesTheStartOnePixel) {
  CLineState previous{10.0f, 20.0f, 20.0f, 15.0f};
  CRect plain, joined, both_x;
  line.LineToRect(20.0f, 15.0f, 22.0f, 5.0f, plain);
  line.SetLineState(&previous);
  line.PictureLineTo(20.0f, 15.0f, 1.0f, Colour(0), 22.0f, 5.0f, 1.0f, Colour(0), joined, false, false, false);
  EXPECT_EQ(plain.bottom, 15);
  EXPECT_EQ(joined.bottom, 16);
  CRect expected;
  line.LineToRect(19.8f, 16.0f, 22.0f, 5.0f, expected);
  EXPECT_EQ(joined, expected);
  // Both x-major: the start stays at the joint.
  line.PictureLineTo(20.0f, 15.0f, 1.0f, Colour(0), 40.0f, 10.0f, 1.0f, Colour(0), both_x, false, false, false);
  CRect straight;
  line.LineToRect(20.0f, 15.0f, 40.0f, 10.0f, straight);
  EXPECT_EQ(both_x, straight);
}

// Every pair of directions at a joint, in the four quadrants, along the axes, on the diagonals and not
// numbers: the start moves as the rule reads case by case, and the rectangle is that of the moved start.
TEST_F(LineTest, AJointMovesItsStartOnlyInTheFourCasesOfTheRule) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float directions[][2] = {{10, -5}, {5, -10}, {-10, 5}, {-5, 10}, {10, 5},  {-5, -10}, {0, -5},
                                 {5, 0},   {10, -10}, {-6, 6}, {-0.0f, 7}, {nan, -5}, {5, nan}};
  for (const auto& p : directions) {
    for (const auto& n : directions) {
      const float pdx = p[0], pdy = p[1], dx = n[0], dy = n[1];
      float x0 = 100.0f, y0 = 60.0f;
      const bool prev_x = std::fabs(pdx) > std::fabs(pdy), new_x = std::fabs(dx) > std::fabs(dy);
      const bool down_right = pdx > 0 && pdy < 0 && dx > 0 && dy < 0, up_left = pdx < 0 && pdy > 0 && dx < 0 && dy > 0;
      if (prev_x != new_x && (down_right || up_left)) {
        if (prev_x) y0 += 1.0f, x0 += dx / dy;
        else x0 += 1.0f, y0 += dy / dx;
      }
      CLineState previous{100.0f - pdx, 60.0f - pdy, 100.0f, 60.0f};
      line.SetLineState(&previous);
      CRect joined, expected;
      line.PictureLineTo(100.0f, 60.0f, 1.0f, Colour(0), 100.0f + dx, 60.0f + dy, 1.0f, Colour(0), joined, false,
                         false, false);
      line.SetLineState(nullptr);
      line.LineToRect(x0, y0, 100.0f + dx, 60.0f + dy, expected);
      EXPECT_EQ(joined, expected) << pdx << "," << pdy << " then " << dx << "," << dy;
    }
  }
}

TEST_F(LineTest, SamplingGivesTheMeanUnderTheSegmentOrFalseWhenNothingIsCovered) {
  Fill(100, 100, 140, 110, 0x00336699);
  UInt32 target = 0xDEADBEEF;
  line.SetColor(&target);
  CRect out;
  // Opacity 0 still samples.
  EXPECT_TRUE(line.PictureLineTo(105.0f, 104.0f, 0.0f, Colour(0), 130.0f, 106.0f, 0.0f, Colour(0), out, true, false, false));
  EXPECT_EQ(target, 0x00336699u);
  EXPECT_EQ(Pixel(110, 105), 0x336699u);  // sampling writes nothing
  target = 0xDEADBEEF;
  EXPECT_FALSE(line.PictureLineTo(600.0f, 5.0f, 1.0f, Colour(0), 620.0f, 5.0f, 1.0f, Colour(0), out, true, false, false));
  EXPECT_EQ(target, 0xDEADBEEFu);
}

// A colour ramp from black to white along 64 columns: the first column is c0 itself, the rest follow
// the per-column slope, so the row increases monotonically from 0 to near 255.
TEST_F(LineTest, ColourChangesLinearlyAlongTheSegment) {
  CRect out;
  line.PictureLineTo(10.0f, 60.0f, 1.0f, Colour(0x000000), 74.0f, 60.0f, 1.0f, Colour(0xFFFFFF), out, false, false, false);
  EXPECT_EQ(Pixel(10, 60), 0u);
  UInt32 last = 0;
  for (int x = 11; x < 74; ++x) {
    const UInt32 v = Pixel(x, 60) & 0xFF;
    EXPECT_GE(v, last) << x;
    last = v;
  }
  // Column 42: 32 columns of (255 / 64) in 16.16 = 127.5 -> 128 (+ 0x8000 rounding).
  EXPECT_NEAR(static_cast<int>(Pixel(42, 60) & 0xFF), 128, 1);
}

// A colour line into canvas pixels takes a fast path; a column procedure (here one that changes nothing)
// sends it through the general column loop. With one colour from end to end both paint the same pixels,
// over every kind of end: fractional end caps and joins, clip edges, tile seams, opacity 0, ramps and
// opacity above 1, one- to three-row bands, both directions, forward and backward. The fast path's SSE2
// form and its form for AVX2 processors both.
TEST_F(LineTest, TheFastPathPaintsAsTheGeneralColumnLoop) {
  const WideLanesKept kept;
  Resize(480);
  line.SetContext(c, c, nullptr, CRect(0, 0, c->height, c->width));
  struct Case {
    float x0, y0, o0, x1, y1, o1;
  };
  const Case cases[] = {
      {10.3f, 20.6f, 1.0f, 40.7f, 24.1f, 1.0f},     // x-major, fractional ends
      {40.7f, 24.1f, 0.6f, 10.3f, 20.6f, 0.2f},     // backward, opacity ramp
      {30.5f, 30.5f, 1.0f, 60.5f, 30.5f, 1.0f},     // centred on rows: one-row bands
      {20.0f, 50.0f, 0.7f, 50.0f, 71.0f, 0.7f},     // steep x-major: three-row bands
      {70.2f, 10.9f, 0.5f, 77.9f, 49.3f, 0.9f},     // y-major
      {90.0f, 60.0f, 1.0f, 80.5f, 20.25f, 1.0f},    // y-major backward
      {225.6f, 100.3f, 0.8f, 258.1f, 109.7f, 0.8f},  // across the tile seam at x 240
      {120.4f, 228.2f, 0.9f, 126.6f, 251.8f, 0.4f},  // across the seam at y 240
      {-6.3f, 130.2f, 1.0f, 20.8f, 133.9f, 1.0f},    // clipped at the left edge
      {462.2f, 140.5f, 1.0f, 490.4f, 147.5f, 0.3f},  // clipped at the right edge
      {150.5f, -4.0f, 0.7f, 155.5f, 18.0f, 0.7f},    // clipped at the top edge
      {160.0f, 170.0f, 0.0f, 190.0f, 175.0f, 0.0f},  // opacity 0
      {160.0f, 180.0f, -0.3f, 190.0f, 185.0f, 0.6f},  // from below 0
      {160.0f, 190.0f, 2.0f, 190.0f, 196.0f, 1.4f},  // above 1
      {200.3f, 200.4f, 1.0f, 200.9f, 200.6f, 1.0f},  // inside one column
      {300.0f, 300.0f, 1.0f, 340.0f, 340.0f, 1.0f},  // diagonal
      // A steady opacity below 1, as bristles paint: the end columns take their own path.
      {10.3f, 400.6f, 0.55f, 40.7f, 404.1f, 0.55f},   // forward, fractional ends
      {40.7f, 424.1f, 0.55f, 10.3f, 420.6f, 0.55f},   // backward
      {30.5f, 440.5f, 0.45f, 60.2f, 440.5f, 0.45f},   // one-row bands
      {20.4f, 450.0f, 0.65f, 44.6f, 469.0f, 0.65f},   // three-row bands
      {250.3f, 410.4f, 0.75f, 250.9f, 410.6f, 0.75f},  // inside one column: both ends' weights
      {250.9f, 430.6f, 0.75f, 250.3f, 430.4f, 0.75f},  // the same backward
      {410.4f, 250.3f, 0.75f, 410.6f, 250.9f, 0.75f},  // y-major inside one column: both ends' weights
      {410.6f, 270.9f, 0.75f, 410.4f, 270.3f, 0.75f},  // the same backward
      {370.2f, 310.9f, 0.5f, 377.9f, 349.3f, 0.5f},   // y-major
      {380.0f, 360.0f, 0.5f, 370.5f, 320.25f, 0.5f},  // y-major backward
      {150.5f, -0.3f, 0.6f, 180.5f, 0.4f, 0.6f},      // end rows beyond the top edge
      {30.5f, 444.0f, 0.45f, 60.2f, 444.0f, 0.45f},   // on a row: one-row bands
      {420.0f, 300.0f, 0.4f, 420.0f, 340.0f, 0.4f},   // y-major on a column: one-row bands
      {400.3f, 300.2f, 0.6f, 419.1f, 324.7f, 0.6f},   // y-major, three-row bands
      {60.7f, 470.1f, 0.35f, 20.2f, 451.6f, 0.35f},   // backward, three-row bands
      // Bristle steps of one to three columns at a steady opacity: every column an end or next to one.
      {100.3f, 410.2f, 0.6f, 101.8f, 410.9f, 0.6f},   // two columns forward
      {101.8f, 415.9f, 0.6f, 100.3f, 415.2f, 0.6f},   // two columns backward
      {110.0f, 420.0f, 0.6f, 112.5f, 421.5f, 0.6f},   // three columns from a whole pixel
      {140.3f, 430.2f, 0.65f, 142.4f, 432.1f, 0.65f},  // three-row bands
      {142.4f, 437.1f, 0.65f, 140.3f, 435.2f, 0.65f},  // the same backward
      {130.2f, 405.1f, 0.7f, 131.0f, 407.0f, 0.7f},   // y-major, two rows
      {131.0f, 395.0f, 0.7f, 130.2f, 393.1f, 0.7f},   // the same backward
      {200.5f, 478.6f, 0.5f, 203.5f, 479.2f, 0.5f},   // end rows beyond the bottom edge
      {478.3f, 200.5f, 0.5f, 479.6f, 203.5f, 0.5f},   // y-major, rows beyond the right edge
      {100.2f, 238.9f, 0.6f, 130.7f, 241.3f, 0.6f},   // rows across the tile seam at y 240
      {130.7f, 236.3f, 0.6f, 100.2f, 238.9f, 0.6f},   // the same backward, three-row bands
      {238.7f, 100.2f, 0.6f, 241.4f, 130.9f, 0.6f},   // y-major, rows across the seam at x 240
      // The joining weight at its limits: an end column of width 0 (a sliver past the pixel's edge) or a
      // whole pixel, weights up to 255 at an opacity just below 1, in two and three rows.
      {10.999f, 300.4f, 0.999f, 30.2f, 302.1f, 0.999f},  // forward, the first column's width 0
      {30.002f, 310.4f, 0.999f, 10.5f, 312.0f, 0.999f},  // backward, the last column's width 0
      {12.0f, 320.3f, 0.98f, 31.0f, 323.2f, 0.98f},      // whole pixels at both ends, forward
      {31.0f, 333.2f, 0.98f, 12.0f, 330.3f, 0.98f},      // the same backward
      {40.999f, 340.0f, 0.999f, 52.0f, 351.0f, 0.999f},  // three-row bands, widths 0 and 256
      {300.4f, 10.999f, 0.999f, 302.1f, 30.2f, 0.999f},  // y-major, the first column's width 0
      {310.4f, 30.002f, 0.999f, 312.0f, 10.5f, 0.999f},  // y-major backward, the last column's width 0
  };
  auto noop = [](void*, SInt32, CPixel&, SInt32&, bool) {};
  auto paint = [&](const Case& k, bool general) {
    // A patterned background, so each mix shows.
    for (int y = 0; y < 480; ++y) {
      std::vector<UInt32> row(480);
      for (int x = 0; x < 480; ++x) row[x] = static_cast<UInt32>((x * 7 + y * 3) & 0xFF) << 16 | (x ^ y) << 8 | y;
      RIP_pb_put(c->image, static_cast<SInt16>(y), 0, 480, row.data());
    }
    line.SetProc(nullptr, general ? +noop : nullptr);
    CRect out;
    line.PictureLineTo(k.x0, k.y0, k.o0, Colour(0x3080C0), k.x1, k.y1, k.o1, Colour(0x3080C0), out, false, false,
                       false);
    std::vector<UInt32> pixels;
    for (int y = 0; y < 480; ++y) {
      const std::vector<UInt32> row = Row(c->image, y);
      pixels.insert(pixels.end(), row.begin(), row.end());
    }
    return pixels;
  };
  FastAndGeneralInBothForms(cases, paint, [](const std::vector<UInt32>& fast, const std::vector<UInt32>& general) {
    int differing = 0;
    for (size_t i = 0; i < fast.size(); ++i) differing += fast[i] != general[i];
    EXPECT_EQ(differing, 0);
  });
  line.SetProc(nullptr, nullptr);
  if (!WideLanes()) GTEST_SKIP() << "no AVX2: only the SSE2 form was painted";
}

// The same under a tile clip away from the tile's origin (its top row 37, its left column 11), as LineTo
// paints: the fast path counts a line's rows from the clip's top row when they all lie inside the clip.
// Both forms of the fast path again.
TEST_F(LineTest, TheFastPathPaintsAsTheGeneralColumnLoopUnderAClipAwayFromTheOrigin) {
  const WideLanesKept kept;
  const CRect clip(37, 11, 200, 230);
  struct Case {
    float x0, y0, x1, y1;
  };
  const Case cases[] = {
      {20.3f, 60.6f, 90.7f, 71.1f},    // x-major, inside the clip
      {90.7f, 81.1f, 20.3f, 70.6f},    // backward
      {40.5f, 39.4f, 75.2f, 37.6f},    // rows next to the clip's top row
      {30.2f, 36.4f, 80.9f, 38.1f},    // rows across the clip's top
      {50.4f, 190.3f, 99.6f, 198.7f},  // rows next to and across the clip's bottom
      {60.4f, 90.3f, 71.8f, 150.6f},   // y-major, inside
      {12.6f, 120.2f, 14.1f, 180.9f},  // y-major, rows next to the clip's left
  };
  auto noop = [](void*, SInt32, CPixel&, SInt32&, bool) {};
  auto paint = [&](const Case& k, bool general) {
    std::vector<UInt32> tile(240 * 240);
    for (size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<UInt32>(i * 2654435761u) & 0xFFFFFFu;
    line.SetLowLevelContext(tile.data(), false, clip);
    line.SetProc(nullptr, general ? +noop : nullptr);
    CRect out;
    line.LineTo(k.x0, k.y0, 0.6f, Colour(0x3080C0), k.x1, k.y1, 0.6f, Colour(0x3080C0), out, false, 0, 0, nullptr,
                false);
    return tile;
  };
  FastAndGeneralInBothForms(cases, paint, [](const std::vector<UInt32>& fast, const std::vector<UInt32>& general) {
    int differing = 0, painted = 0;
    for (size_t i = 0; i < fast.size(); ++i) {
      differing += fast[i] != general[i];
      painted += fast[i] != (static_cast<UInt32>(i * 2654435761u) & 0xFFFFFFu);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(painted, 0);
  });
  line.SetProc(nullptr, nullptr);
  if (!WideLanes()) GTEST_SKIP() << "no AVX2: only the SSE2 form was painted";
}

// The rectangle of a segment by the band rule written out: half-height h from the segment's length over
// its major extent, computed in full for every segment.
CRect BandRect(float x0, float y0, float x1, float y1, const CRect& clip) {
  auto fix = [](double f) {
    const double v = f * 65536.0 + 0.5;
    if (std::isnan(v)) return SInt32{0};
    return static_cast<SInt32>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
  };
  CRect out;
  out.Nullify();
  const float dx = x1 - x0, dy = y1 - y0;
  const bool xmajor = std::fabs(dx) > std::fabs(dy);
  const float a0 = xmajor ? x0 : y0, b0 = xmajor ? y0 : x0, a1 = xmajor ? x1 : y1, b1 = xmajor ? y1 : x1;
  const float da = a1 - a0, db = b1 - b0;
  if (da == 0.0f) return out;
  const float s = db / da;
  const double L = std::sqrt(static_cast<double>(da) * da + static_cast<double>(db) * db);
  SInt32 h = 0;
  if (db != 0.0f) h = DoubleToFixed((static_cast<double>(da) * da / db + db) * (1.0 / L) * s * 0.5);
  if (h < 0) h = -h;
  if (h <= 0x7FFF) h = 0x8000;
  const float al = a1 < a0 ? a1 : a0, bl = a1 < a0 ? b1 : b0, ar = a1 < a0 ? a0 : a1, br = a1 < a0 ? b0 : b1;
  const SInt32 Al = fix(al);
  const int64_t Ar = int64_t{fix(ar)} + 0xFFFF;
  if ((Al >> 16) >= (Ar >> 16)) return out;
  const SInt32 S = fix(s), e = (Al & ~0xFFFF) - Al;
  const int64_t Bl = int64_t{fix(bl + 0.5)} + static_cast<SInt32>(static_cast<double>(S) * e * (1.0 / 65536.0));
  const int64_t Br = fix(br + 0.5);
  const auto lo = static_cast<SInt32>((std::min(Bl, Br) - h) >> 16);
  const auto hi = static_cast<SInt32>((std::max(Bl, Br) + h + 0xFFFF) >> 16);
  const auto end = static_cast<SInt32>(Ar >> 16);
  CRect r = xmajor ? CRect(lo, Al >> 16, hi, end) : CRect(Al >> 16, lo, end, hi);
  if (r.Outside(clip)) return out;
  r.Intersect(clip);
  return r;
}

// LineToRect takes the rows of the band's least and greatest half-heights when they agree: the rectangle
// is the full rule's for every segment, near the bounds' edges, at slopes too small for a normal float and
// at 45 degrees too.
TEST_F(LineTest, ASegmentsRectangleIsTheBandRulesAtEverySlope) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const CRect clip(0, 0, 30000, 30000);
  line.SetContext(c, c, nullptr, clip);
  struct Case {
    float x0, y0, x1, y1;
  } cases[] = {
      {10.0f, 20.0f, 30.0f, 20.0f},     {10.0f, 20.5f, 30.0f, 20.5f},     {10.0f, 20.0f, 30.0f, 40.0f},
      {10.0f, 20.0f, 30.0f, 0.0f},      {10.0f, 20.0f, 10.0f, 40.0f},     {10.3f, 20.49f, 13.7f, 21.51f},
      {10.0f, 20.0f, 11.0f, 20.0f + 1e-40f}, {10.0f, 1e-41f, 11.0f, 0.0f}, {0.0f, 0.0f, 1e-30f, 1e-38f},
      {5.25f, 7.2929f, 9.25f, 7.2929f}, {5.0f, 7.7071f, 6.0f, 8.7071f},   {29990.0f, 100.0f, 29999.5f, 101.5f},
      {-20.0f, -3.0f, 4.0f, 2.0f},      {100.0f, 100.0f, 100.0f, 100.0f},  {3.0f, 4.0f, 3.4f, 4.6f},
      {29995.3f, 50.2f, 30010.7f, 53.9f}, {-40000.0f, 20.0f, 12.5f, 21.0f}, {5.0f, 6.0f, 1e30f, 7.0f},
      {29999.9f, 20.0f, 30000.0f, 21.0f}, {20.0f, 29999.9f, 21.0f, 30000.0f},
      // Each end not a number or infinite in turn.
      {nan, 20.0f, 30.0f, 21.0f},       {10.0f, nan, 30.0f, 21.0f},       {10.0f, 20.0f, nan, 21.0f},
      {10.0f, 20.0f, 30.0f, nan},       {-inf, 20.0f, 30.0f, 21.0f},      {10.0f, 20.0f, 30.0f, inf},
  };
  auto check = [&](float x0, float y0, float x1, float y1) {
    CRect got;
    line.LineToRect(x0, y0, x1, y1, got);
    const CRect want = BandRect(x0, y0, x1, y1, clip);
    const bool both_null = got.Null() && want.Null();
    EXPECT_TRUE(both_null || got == want) << x0 << "," << y0 << " -> " << x1 << "," << y1;
  };
  for (const Case& k : cases) check(k.x0, k.y0, k.x1, k.y1);
  // Short segments in every direction, their ends on and about the row boundaries where the bounds part.
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 200000; ++i) {
    const float x0 = 50.0f + 200.0f * next(), y0 = 50.0f + 200.0f * next();
    const float angle = 6.2831853f * next(), length = i % 4 == 0 ? 0.01f + next() : 1.0f + 8.0f * next();
    const float x1 = x0 + length * std::cos(angle), y1 = i % 8 == 1 ? y0 : y0 + length * std::sin(angle);
    check(x0, y0, x1, y1);
    check(std::round(x0 * 4.0f) / 4.0f, std::round(y0 * 4.0f) / 4.0f, x1, y1);
  }
  // A small clip that cuts the rectangles on each side, touches them or misses them.
  const CRect small(140, 130, 160, 170);
  line.SetContext(c, c, nullptr, small);
  for (int i = 0; i < 20000; ++i) {
    const float x0 = 120.0f + 70.0f * next(), y0 = 130.0f + 40.0f * next();
    const float x1 = x0 + 30.0f * next() - 15.0f, y1 = y0 + 30.0f * next() - 15.0f;
    CRect got;
    line.LineToRect(x0, y0, x1, y1, got);
    const CRect want = BandRect(x0, y0, x1, y1, small);
    EXPECT_TRUE((got.Null() && want.Null()) || got == want) << x0 << "," << y0 << " -> " << x1 << "," << y1;
  }
  line.SetContext(c, c, nullptr, CRect(0, 0, c->height, c->width));
}

// A preloaded step remembers the last tile it painted on: lines moving back and forth between tiles, lines
// crossing from tile to tile (over a corner of four, both major axes), and lines reaching past the
// preloaded rectangle, paint as lines without the preload.
TEST_F(LineTest, PreloadedLinesOnAlternatingTilesPaintAsUnpreloadedOnes) {
  Resize(480);
  line.SetContext(c, c, nullptr, CRect(0, 0, c->height, c->width));
  const Segment segments[] = {
      {200.2f, 100.3f, 0.8f, 215.7f, 104.1f, 0.6f}, {250.4f, 100.6f, 0.8f, 262.8f, 97.2f, 0.6f},
      {205.5f, 110.2f, 0.8f, 201.1f, 125.9f, 0.6f}, {230.3f, 118.4f, 0.8f, 247.7f, 121.6f, 0.6f},
      {251.9f, 130.1f, 0.8f, 266.2f, 133.3f, 0.6f}, {210.6f, 250.5f, 0.8f, 222.4f, 261.0f, 0.6f},
      {212.8f, 131.4f, 0.8f, 226.3f, 136.8f, 0.6f}, {232.4f, 236.1f, 0.9f, 247.9f, 244.7f, 0.5f},
      {120.3f, 228.2f, 0.4f, 123.6f, 251.8f, 1.0f}, {244.2f, 239.6f, 0.7f, 236.5f, 240.3f, 0.7f},
      // Across seams and corners with both ends beyond the tiles' grown clips, both ways along both axes,
      // through three tiles of a corner's four, on one tile up to its last column and on two one further.
      {236.2f, 60.4f, 0.7f, 251.3f, 58.1f, 0.9f},   {186.1f, 257.9f, 0.8f, 180.5f, 232.7f, 0.5f},
      {255.3f, 226.4f, 0.6f, 228.8f, 253.2f, 0.9f}, {120.0f, 200.0f, 0.9f, 330.0f, 280.0f, 0.4f},
      {239.5f, 100.0f, 0.8f, 240.5f, 140.0f, 0.7f}, {140.7f, 240.6f, 0.6f, 100.2f, 239.4f, 0.8f},
      {225.0f, 150.2f, 0.8f, 239.5f, 152.1f, 0.8f}, {226.0f, 160.2f, 0.7f, 240.25f, 162.1f, 0.9f},
      {300.0f, 300.0f, 0.8f, 318.0f, 304.0f, 0.6f},
  };
  auto pattern = [](int x, int y) { return static_cast<UInt32>((x * 5 + y) & 0xFF) << 16 | (x ^ (y * 3)) << 8 | x; };
  // The last segment lies outside the preload.
  auto paint = [&](bool preloaded) {
    return PaintSegments(480, segments, std::size(segments) - 1, preloaded, pattern, 0x102030, 0x405060, 0x0B1725);
  };
  const std::vector<UInt32> walked = paint(false), preloaded = paint(true);
  int differing = 0;
  for (size_t i = 0; i < walked.size(); ++i) differing += walked[i] != preloaded[i];
  EXPECT_EQ(differing, 0);
  EXPECT_NE(walked[static_cast<size_t>(302 * 480 + 310)] & 0xFFFFFF, pattern(310, 302));
}

// Lines one after another on the tile painted last go straight to their columns: on a picture whose last
// tile column is 160 pixels wide, with ends past the picture's edge (clipped), colour and opacity ramps
// both ways, opacity beyond 0..1, both major axes, a segment inside one pixel and short ones whose colour
// moves by more than 64 a column, they paint as lines without the preload.
TEST_F(LineTest, PreloadedLinesOnTheSameTileOneAfterAnotherPaintAsUnpreloadedOnes) {
  Resize(400);
  line.SetContext(c, c, nullptr, CRect(0, 0, c->height, c->width));
  const Segment segments[] = {
      {250.2f, 20.3f, 0.8f, 275.7f, 24.1f, 0.6f},   {300.4f, 40.6f, 0.2f, 288.8f, 37.2f, 1.0f},
      {305.5f, 60.2f, 1.0f, 301.1f, 95.9f, 0.3f},   {380.3f, 100.4f, 0.9f, 404.7f, 103.6f, 0.9f},
      {398.9f, 130.1f, 1.4f, 390.2f, 160.3f, -0.2f}, {260.6f, 200.5f, 0.0f, 262.4f, 236.0f, 0.0f},
      {320.25f, 150.75f, 0.7f, 320.5f, 150.9f, 0.7f}, {241.0f, 10.5f, 1.0f, 281.0f, 50.5f, 1.0f},
      {350.8f, 220.1f, 0.5f, 399.6f, 238.4f, 0.8f}, {330.9f, 170.2f, 0.9f, 332.5f, 170.8f, 0.9f},
      {340.3f, 180.9f, 0.6f, 340.8f, 182.6f, 0.6f},
  };
  auto pattern = [](int x, int y) { return static_cast<UInt32>((x * 3 + y) & 0xFF) << 16 | (x ^ (y * 5)) << 8 | y; };
  auto paint = [&](bool preloaded) {
    return PaintSegments(400, segments, std::size(segments), preloaded, pattern, 0x2050F0, 0xF0A01F, 0x1D0B37);
  };
  const Comparison result = Compare(400, paint(false), paint(true), pattern);
  EXPECT_EQ(result.differing, 0);
  EXPECT_GT(result.painted, 300);
}

// Lines of a preloaded step whose ends lie on the tiles' clips grown by two pixels, just beyond them, or are
// not numbers or infinite, and lines whose opacity is not a number or far from 0..1, paint as lines without
// the preload: the lines on pinned tiles test their ends against the grown clip and their size in lanes.
TEST_F(LineTest, PreloadedLinesWithEndsOnTheGrownClipOrNotNumbersPaintAsUnpreloadedOnes) {
  Resize(480);
  line.SetContext(c, c, nullptr, CRect(0, 0, c->height, c->width));
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const Segment segments[] = {
      {250.2f, 20.3f, 0.8f, 275.7f, 24.1f, 0.6f},    // makes tile (1, 0) the last one
      {238.0f, 30.5f, 0.7f, 260.0f, 33.5f, 0.7f},    // from the left edge of its grown clip
      {237.99f, 40.5f, 0.7f, 260.0f, 43.5f, 0.7f},   // from just beyond it
      {300.5f, 238.0f, 0.6f, 303.5f, 260.0f, 0.6f},  // from the top edge of tile (1, 1)'s grown clip
      {310.5f, 237.99f, 0.6f, 313.5f, 260.0f, 0.6f},  // from just beyond it
      {460.0f, 300.5f, 0.9f, 482.0f, 303.5f, 0.9f},  // to the right edge of the picture's grown clip
      {460.0f, 310.5f, 0.9f, 482.01f, 313.5f, 0.9f},  // past it
      {470.5f, 460.0f, 0.5f, 473.5f, 482.0f, 0.5f},  // to its bottom edge
      {260.0f, 60.0f, 4e4f, 280.0f, 62.0f, 4e4f},    // opacity far beyond 1
      {260.0f, 70.0f, nan, 280.0f, 72.0f, 0.5f},     // opacity not a number
      // Ends that are not numbers or infinite (not among the preloaded tips: they would keep it off).
      {nan, 80.0f, 0.8f, 270.0f, 100.0f, 0.8f},      {260.0f, nan, 0.8f, 280.0f, 110.0f, 0.8f},
      {260.0f, 120.0f, 0.8f, nan, 122.0f, 0.8f},     {260.0f, 130.0f, 0.8f, 262.0f, nan, 0.8f},
      {260.0f, 140.0f, 0.8f, inf, 142.0f, 0.8f},     {270.0f, 150.0f, 0.8f, 272.0f, -inf, 0.8f},
  };
  auto pattern = [](int x, int y) { return static_cast<UInt32>((x * 3 + y * 7) & 0xFF) << 16 | (x ^ y) << 8 | y; };
  auto paint = [&](bool preloaded) {
    return PaintSegments(480, segments, 10, preloaded, pattern, 0x2050F0, 0xF0A01F, 0x1D0B37);
  };
  const Comparison result = Compare(480, paint(false), paint(true), pattern);
  EXPECT_EQ(result.differing, 0);
  EXPECT_GT(result.painted, 200);
}

// A bristle's joined segments in a preloaded step paint and report their rectangles as without the
// preload: chains whose joints move the start in each of the four cases of the rule and not at all, on one
// tile and across a seam, chains of opacity 0 throughout, and a chain on a picture that tiles (whose
// wrap-around copies the general rule paints).
TEST_F(LineTest, PreloadedJoinedSegmentsPaintAsUnpreloadedOnes) {
  Resize(480);
  struct Case {
    const char* name;
    bool wraps;
    float opacity;
    std::vector<std::array<float, 2>> points;  // the chain's ends, one segment after another
  };
  const Case cases[] = {
      {"up and right", false, 0.8f, {{100, 100}, {110, 95}, {112, 85}, {125, 80}, {127.5f, 70.25f}}},
      {"down and left", false, 0.6f, {{125, 80}, {115, 84}, {112, 94}, {100, 97}, {97.75f, 107.5f}}},
      {"no move", false, 0.9f, {{50, 50}, {60, 55}, {62, 65}, {52, 63}, {54, 52}, {54, 52}}},
      {"across a seam", false, 0.7f, {{230, 120}, {238, 116}, {241, 106}, {252, 103}, {255, 92}, {238.5f, 95}}},
      {"opacity 0", false, 0.0f, {{300, 300}, {310, 295}, {312, 285}, {325, 280}}},
      {"tiling", true, 0.8f, {{465, 50}, {475, 45}, {478, 35}, {490, 30}, {493, 20}}},
  };
  auto pattern = [](int x, int y) {
    return static_cast<UInt32>((x * 7 + y) & 0xFF) << 16 | (x ^ y) << 8 | (y * 3 & 0xFF);
  };
  for (const Case& k : cases) {
    std::vector<UInt32> pixels[2];
    std::vector<CRect> rects[2];
    for (const bool preloaded : {false, true}) {
      for (int y = 0; y < 480; ++y) {
        std::vector<UInt32> row(480);
        for (int x = 0; x < 480; ++x) row[static_cast<size_t>(x)] = pattern(x, y);
        RIP_pb_put(c->image, static_cast<SInt16>(y), 0, 480, row.data());
      }
      c->wraps = k.wraps ? 1 : 0;
      c->wrap_type = k.wraps ? 1 : 0;
      line.SetContext(c, c, nullptr, CRect(0, 0, c->height, c->width));
      std::vector<TBristlePoint> tips(k.points.size() - 1);
      for (size_t i = 0; i + 1 < k.points.size(); ++i) {
        tips[i].x0 = k.points[i][0], tips[i].y0 = k.points[i][1];
        tips[i].x1 = k.points[i + 1][0], tips[i].y1 = k.points[i + 1][1];
      }
      TSpeckleDef set{};
      set.bristles = tips.data();
      set.count = static_cast<SInt32>(tips.size());
      if (preloaded) line.PreloadTiles(set, false);
      CLineState state{};
      UInt32 colour = 0x2050F0;
      for (size_t i = 0; i < tips.size(); ++i) {
        const TBristlePoint& b = tips[i];
        line.SetLineState(i > 0 ? &state : nullptr);
        CRect out;
        line.PictureLineTo(b.x0, b.y0, k.opacity, Colour(colour), b.x1, b.y1, k.opacity, Colour(colour ^ 0x7F3F1F), out,
                           false, false, preloaded);
        rects[preloaded].push_back(out);
        state = CLineState{b.x0, b.y0, b.x1, b.y1};
        colour += 0x0B1725;
      }
      line.SetLineState(nullptr);
      if (preloaded) line.UnlockTiles();
      for (int y = 0; y < 480; ++y) {
        const std::vector<UInt32> row = Row(c->image, y);
        pixels[preloaded].insert(pixels[preloaded].end(), row.begin(), row.end());
      }
    }
    EXPECT_EQ(rects[0], rects[1]) << k.name;
    int differing = 0, painted = 0;
    for (size_t i = 0; i < pixels[0].size(); ++i) {
      differing += pixels[0][i] != pixels[1][i];
      painted += (pixels[0][i] & 0xFFFFFF) != pattern(static_cast<int>(i % 480), static_cast<int>(i / 480));
    }
    EXPECT_EQ(differing, 0) << k.name;
    if (k.opacity > 0.0f) EXPECT_GT(painted, 20) << k.name;
    else EXPECT_EQ(painted, 0) << k.name;
  }
  c->wraps = 0;
  c->wrap_type = 0;
}

// Four lines drawn together paint and report their rectangles as the same lines drawn one by one (the
// awkward lines, four by four).
TEST_F(LineTest, FourLinesDrawnTogetherPaintAsOneByOne) {
  Resize(480);
  const std::vector<GroupLine> lines = AwkwardLines();
  const PaintedLines by_one = PaintGroupLines(lines, Drawing{0, false, 1});
  ExpectPaintsAs(by_one, lines, Drawing{0, false, 4});
}

// Eight lines drawn together, set up in 256-bit lanes or four and four, paint and report their rectangles as
// the same lines drawn one by one: the awkward lines with each group of four in the first and the second
// half of eight (a line that moves the step to another tile among the first four leaves the others set up
// on the tile before, or in 256-bit lanes finds each line set up on its own tile), with the ends far away or not
// numbers among eight, and after and before lines drawn one by one or four together; on the 480-pixel
// canvas and on one whose right and bottom tiles the picture's edge cuts at 230 pixels.
TEST_F(LineTest, EightLinesDrawnTogetherPaintAsOneByOneInWideLanesOrNot) {
  ASSERT_EQ(AwkwardLines().size() % 8, 4u);
  const bool wide = OnBothCanvasesInLanesOrNot([&](const std::vector<GroupLine>& lines, const PaintedLines& by_one) {
    for (const Drawing drawing : {Drawing{0, true, 8}, Drawing{4, true, 8}, Drawing{3, true, 8}}) {
      SCOPED_TRACE(testing::Message() << "lead " << drawing.lead);
      ExpectPaintsAs(by_one, lines, drawing);
    }
  });
  if (!wide) GTEST_SKIP() << "no AVX2: the eight lines were drawn four and four only";
}

// The first 1 to 7 lines of a group of eight drawn together, set up in 256-bit lanes or four and four, paint
// and report their rectangles as the same lines drawn one by one: the awkward lines (joints, tile moves, clip
// edges, seams, far ends) in such groups throughout, so that each comes at every place of a group and among
// the places not drawn, and after lines drawn one by one and whole eights.
TEST_F(LineTest, TheFirstLinesOfEightDrawnTogetherPaintAsOneByOneInWideLanesOrNot) {
  Resize(480);
  const std::vector<GroupLine> lines = AwkwardLines();
  const WideLanesKept kept;
  const bool wide = WideLanes();
  const PaintedLines by_one = PaintGroupLines(lines, Drawing{0, false, 1});
  std::vector<Drawing> drawings;
  for (int part = 1; part < 8; ++part) {
    drawings.push_back(Drawing{0, false, 8, part});
    drawings.push_back(Drawing{static_cast<size_t>(part + 2), false, 8, part});
  }
  drawings.push_back(Drawing{1, true, 8, 5});
  drawings.push_back(Drawing{2, true, 8, 3});
  for (const bool allowed : {false, true}) {
    if (allowed && !wide) continue;
    SetWideLanes(allowed);
    for (const Drawing& drawing : drawings) {
      SCOPED_TRACE(testing::Message() << "wide " << allowed << " lead " << drawing.lead << " eights " << drawing.eights
                                      << " part " << drawing.part);
      ExpectPaintsAs(by_one, lines, drawing);
    }
  }
  if (!wide) GTEST_SKIP() << "no AVX2: the lines were drawn four and four only";
}

// A step's lines drawn at once in sets of eight, the pieces of those across tile seams and corners and of those
// reaching past their tile's grown clip set up together, paint and report their rectangles as the same lines
// drawn one by one: the awkward lines after none or a few drawn one by one (so that every line comes at
// another place of its set), on the 480-pixel canvas and on one whose right and bottom tiles the picture's
// edge cuts at 230 pixels.
TEST_F(LineTest, AStepsLinesDrawnInSetsPaintAsOneByOneInWideLanesOrNot) {
  const bool wide = OnBothCanvasesInLanesOrNot([&](const std::vector<GroupLine>& lines, const PaintedLines& by_one) {
    for (const size_t lead : {0, 3, 6}) {
      SCOPED_TRACE(testing::Message() << "lead " << lead);
      ExpectPaintsAs(by_one, lines, Drawing{lead, false, 8, 0, true});
    }
  });
  if (!wide) GTEST_SKIP() << "no AVX2: the sets were drawn four and four only";
}

// Lines at a steady opacity whose colour ramps between 0 and 255 in a few columns: a line's first column lies
// before its start, so that its colour sums reach past 0 or 255 there and the channels are held to 0..255,
// while a line whose sums stay inside takes them as they are. One by one and eight together, in either form
// of the fast path, they paint as one by one in the SSE2 form.
TEST_F(LineTest, ColourRampsReachingPastTheirEndsPaintAlikeInEveryForm) {
  const WideLanesKept kept;
  const bool wide = WideLanes();
  Resize(480);
  auto at = [](float x0, float y0, float x1, float y1) {
    return GroupLine{x0, y0, x1, y1, 0.7f, 0.7f, 0, 0, false, false};
  };
  // Eight lines, then four more: the group drawing preloads the tiles of all but the last four.
  const std::vector<GroupLine> lines = {
      at(20.7f, 60.4f, 24.2f, 61.3f),     // x-major: sums below 0 at the first column
      at(24.2f, 70.4f, 20.7f, 71.3f),     // backward: sums above 255 at the first column
      at(30.6f, 80.2f, 31.4f, 84.7f),     // y-major
      at(40.6f, 100.2f, 41.4f, 95.7f),    // y-major backward
      at(50.9f, 120.5f, 70.1f, 123.5f),   // a longer ramp
      at(60.2f, 140.5f, 63.9f, 146.5f),   // three-row bands
      at(90.5f, 60.5f, 110.5f, 62.5f),    // sums inside 0..255
      at(120.3f, 70.6f, 122.1f, 71.2f),   // two columns
      at(20.7f, 160.4f, 24.2f, 161.3f), at(30.6f, 180.2f, 31.4f, 184.7f), at(50.9f, 200.5f, 70.1f, 203.5f),
      at(90.5f, 220.5f, 110.5f, 222.5f),
  };
  // Black to white and back, with each next line's colours a little way in from both.
  auto paint = [&](Drawing drawing) { return PaintGroupLines(lines, drawing, 0x000000, 0xFFFFFF, 0x010101); };
  SetWideLanes(false);
  const PaintedLines reference = paint(Drawing{0, false, 1});
  for (const bool allowed : {false, true}) {
    if (allowed && !wide) continue;
    SetWideLanes(allowed);
    for (const Drawing& drawing : {Drawing{0, false, 1}, Drawing{0, true, 8}}) {
      SCOPED_TRACE(testing::Message() << "wide " << allowed << " size " << drawing.size);
      const PaintedLines painted = paint(drawing);
      EXPECT_EQ(reference.rects, painted.rects);
      const Comparison result = Compare(480, reference.pixels, painted.pixels, GroupPattern);
      EXPECT_EQ(result.differing, 0);
      EXPECT_GT(result.painted, 200);
    }
  }
  if (!wide) GTEST_SKIP() << "no AVX2: the SSE2 form was painted only";
}

// The colour set-up of a segment by its rule, written out in scalar arithmetic: colours changing every
// way, slopes from gentle to held at the limits, an opacity change that is not a number, first columns
// before and after the start, and sums that overflow.
TEST(LineColour, TheSlopesAndFirstColumnSumsFollowTheirRule) {
  auto fix = [](double f) {
    const double v = f * 65536.0 + 0.5;
    if (std::isnan(v)) return SInt32{0};
    return static_cast<SInt32>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
  };
  auto zfixmul = [](SInt32 a, SInt32 b) {
    return static_cast<SInt32>(static_cast<double>(a) * static_cast<double>(b) * (1.0 / 65536.0));
  };
  struct Case {
    UInt32 c0, c1;
    float dop, k;
    SInt32 e;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0x102030, 0x405060, 0.5f, 1.0f / 30.0f, 0x4000},      // gentle ramps
      {0xFFFFFF, 0x000000, -1.0f, 1.0f / 7.0f, 0xFFFF},      // falling to black
      {0xFF00FF, 0x00FF00, 0.25f, 1.0f / 0.3f, -0x8000},     // first column before the start
      {0x80FF7F, 0x80FF7F, 0.0f, 1.0f / 200.0f, 3 * 65536},  // one colour
      {0x000000, 0xFFFFFF, 1.0f, 1e4f, 0xFFFF},              // steep: near the limits
      {0x000000, 0xFFFFFF, 1.0f, 1e30f, 0},                  // slopes held at the upper limit
      {0xFFFFFF, 0x000000, -1.0f, 1e30f, 0x7FFF},            // and at the lower one
      {0xFFFFFF, 0xFFFFFF, 0.3f, inf, 0x1234},               // 0 x infinity: not a number, slope 0
      {0x00FF00, 0x0000FF, nan, 1.0f / 3.0f, 0x2000},        // opacity change not a number
      {0xFF8000, 0xFFFF00, 0.5f, 1e30f, 0xFFFF},             // green sum overflows and holds at the limit
      {0x7F7F7F, 0xFFFFFF, 0.5f, 1e30f, 0x8000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.c0 << " -> " << k.c1 << std::dec << " k " << k.k << " e "
                                    << k.e);
    const LineColourStart got = LineColourStartOf(k.c0, k.c1, k.dop, k.k, k.e);
    for (int i = 0; i < 3; ++i) {
      const int shift = 16 - 8 * i;
      const SInt32 a = static_cast<SInt32>((k.c0 >> shift) & 0xFF), b = static_cast<SInt32>((k.c1 >> shift) & 0xFF);
      const SInt32 slope = fix(static_cast<float>(b - a) * k.k);
      const int64_t sum = int64_t{a} * 65536 + zfixmul(k.e, slope);
      EXPECT_EQ(got.slope[i], slope) << "channel " << i;
      EXPECT_EQ(got.acc[i], static_cast<SInt32>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX))) << "channel " << i;
    }
    const SInt32 so = fix(k.dop * k.k);
    EXPECT_EQ(got.SO, so);
    EXPECT_EQ(got.opacity_step, zfixmul(so, k.e));
  }
}

// A segment far shorter than a pixel changes colour by millions per pixel: the colour's slope and running
// sums hold at their limits instead of wrapping (the sanitizer build checks the arithmetic), and the little
// it paints is a grey between its ends, never a colour that neither end has.
TEST_F(LineTest, ASegmentFarShorterThanAPixelBetweenBlackAndWhitePaintsOnlyGrey) {
  for (float x0 : {20.4f, 30.99995f}) {
    CRect out;
    line.PictureLineTo(x0, 40.25f, 1.0f, Colour(0x000000), x0 + 1e-4f, 40.25f, 1.0f, Colour(0xFFFFFF), out, false,
                       false, false);
  }
  for (int x = 18; x < 34; ++x)
    for (int y = 38; y < 43; ++y) {
      const UInt32 p = Pixel(x, y);
      EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF) << x << "," << y;
      EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF) << x << "," << y;
    }
}

}  // namespace

namespace {

// With a user mask being edited the line paints the mask's 8-bit raster with the colour's blue byte, and
// leaves the colour pixels alone.
TEST_F(LineTest, EditingAUserMaskPaintsItsEightBitRaster) {
  TKdStringUTF8 name;
  user_mask* m = new_user_mask(c, c, name);
  ASSERT_NE(m, nullptr);
  mask_entry* e = new_mask(c, c, mask_type_user, name, m);
  ASSERT_NE(e, nullptr);
  main_drawing_mask = e;
  const UInt32 blank = load_pixel_mask(c, m, 5, 5) >> 24;
  // A full pixel deposits E = 256 x 257 = 65792: blank + ((65792 (128 - blank) + 32768) >> 16), 129 from 0.
  const UInt32 painted =
      blank + static_cast<UInt32>((65792 * (128 - static_cast<int>(blank)) + 32768) >> 16);
  for (int x0 : {100, 300}) {
    CRect out;
    line.PictureLineTo(static_cast<float>(x0), 30.0f, 1.0f, Colour(0x00FFFF80), static_cast<float>(x0 + 20), 30.0f, 1.0f,
                       Colour(0x00FFFF80), out, false, false, false);
    for (int x = x0; x < x0 + 20; ++x) EXPECT_EQ(load_pixel_mask(c, m, static_cast<SInt16>(x), 30) >> 24, painted) << x;
    EXPECT_EQ(load_pixel_mask(c, m, static_cast<SInt16>(x0 + 21), 30) >> 24, blank);
    EXPECT_EQ(load_pixel_mask(c, m, static_cast<SInt16>(x0 + 5), 31) >> 24, blank);
    EXPECT_EQ(Pixel(x0 + 5, 30), 0xFFFFFFu);
  }
  main_drawing_mask = nullptr;
}

}  // namespace

namespace {

TEST_F(LineTest, MixingAndDepositFunctionsFollowTheirFixedPointRules) {
  // Depth: a + (((b - a) ((c x 257) >> 2) + 8192) >> 14): 0x8000 toward 0x9000 by 128/256:
  // (4096 x 8224 + 8192) >> 14 = 2056.
  EXPECT_EQ(LocalMix(0x8000, 0x9000, 128, true), 0x8000u + 2056u);
  // Colour per channel: a + (((b - a) c 257 + 0x8000) >> 16), mask byte 0: 0 toward 255 by 128 gives 128.
  EXPECT_EQ(LocalMix(0xFF000000u, 0x00FFFFFFu, 128, false), 0x00808080u);

  // Watercolour: dye amounts grow by (table[channel] x E) >> 16 and stop at 1023.
  SInt16 table[256];
  for (int v = 0; v < 256; ++v) table[v] = static_cast<SInt16>(4 * (255 - v));
  const SInt16* saved_table = pBSR->absorption_table;
  pBSR->absorption_table = table;
  const UInt32 dye = 5u << 20 | 10u << 10 | 1020u;
  // Red 255 adds table[255] = 0 cyan; green 0 adds 1020 magenta (10 + 1020 -> 1023); blue 128 adds
  // 4 x 127 = 508 yellow (1020 + 508 -> 1023).
  EXPECT_EQ(WCDyeAdd(0x00FF0080u, dye, 0x10000), 5u << 20 | 1023u << 10 | 1023u);
  // Half the amount: magenta 10 + 510 = 520, yellow 1020 + 254 -> 1023.
  EXPECT_EQ(WCDyeAdd(0x00FF0080u, dye, 0x8000), 5u << 20 | 520u << 10 | 1023u);
  pBSR->absorption_table = saved_table;
  const float wetness = bdef.wetness;
  bdef.wetness = 0.5f;
  EXPECT_FLOAT_EQ(WCWaterAdd(0.25f, 0x8000), 0.5f);  // 0.25 + 0.5 x 0.5
  bdef.wetness = wetness;
}

TEST_F(LineTest, SelectionMultiplyScalesByTheSelectionMaskInModesTwoAndThree) {
  auto* saved = glbFunc.load_pixel;
  glbFunc.load_pixel = [](picture*, SInt16, SInt16) -> UInt32 { return 0x80000000u; };
  const UInt8 mode = pBSR->mask_mode;
  // t = 65536 x factor; (t + (t >> 8)) >> 8: factor 128 gives 32896, factor 127 gives 32639.
  struct Case {
    UInt8 mode;
    picture* selection;
    SInt32 expected;
  } cases[] = {{2, c, 32896}, {3, c, 32639}, {1, c, 65536}, {2, nullptr, 65536}};
  for (const Case& k : cases) {
    pBSR->mask_mode = k.mode;
    SInt32 amount = 65536;
    selection_multiply(k.selection, 3, 4, amount);
    EXPECT_EQ(amount, k.expected) << int{k.mode};
  }
  pBSR->mask_mode = mode;
  glbFunc.load_pixel = saved;
}

// On a watercolour layer the segment deposits into the layer's suspended dye and suspended water, each
// read back through the layer's own readers: a fully covered pixel takes E = 256 x 257 = 65792, so the
// water is 65792 / 65536 x "wetness" 0.5 and each dye amount table[channel] x 65792 >> 16.
TEST_F(LineTest, OnAWatercolourLayerDyeAndWaterGoToTheirOwnPlanes) {
  BrushDefinition d = Bristles(0, 4.0f, 1.0f);
  d.wetness = 0.5f;
  Use(d, false);
  const SInt16* saved_table = BSR.absorption_table;
  ASSERT_TRUE(load_colormix_tables());
  do_new_water_color_layer(true, false);
  auto* l = dynamic_cast<water_color_layer*>(c->current_floater);
  ASSERT_NE(l, nullptr);
  main_drawing_picture = l;
  line.SetContext(l, c, nullptr, CRect(0, 0, l->height, l->width));
  CRect out;
  line.PictureLineTo(2.0f, 10.0f, 1.0f, Colour(0x002060C0), 5.0f, 10.0f, 1.0f, Colour(0x002060C0), out, false, false,
                     false);
  const SInt16* table = pBSR->absorption_table;
  const auto amount = [&](int channel) { return static_cast<UInt32>((table[channel] * 65792) >> 16); };
  const UInt32 expected_dye = amount(0x20) << 20 | amount(0x60) << 10 | amount(0xC0);
  for (int x = 2; x <= 4; ++x) {
    UInt32 dye = 0;
    float water = 0;
    l->sus_dye_get(10, static_cast<SInt16>(x), 1, &dye);
    l->sus_water_get(10, static_cast<SInt16>(x), 1, &water);
    EXPECT_EQ(dye, expected_dye) << x;
    EXPECT_FLOAT_EQ(water, 65792.0f / 65536.0f * 0.5f) << x;
  }
  float water = 0;
  l->sus_water_get(11, 3, 1, &water);
  EXPECT_EQ(water, 0.0f) << "the row below is not covered";
  BSR.absorption_table = saved_table;
}

}  // namespace
