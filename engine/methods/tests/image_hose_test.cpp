// The image hose: the fixed-point picture rotation, the bounded bilinear sampler, the span writer and the
// structured-clone dab, on small nozzle pictures built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/autopaint/startup/brush_host.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/methods/imagehose/image_hose_span.h"
#include "engine/methods/imagehose/structured_clone.h"
#include "engine/methods/rotation/affine_rotation.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/tests/model_fixture.h"
#include "platform/graphics/image_codec.h"
#include "platform/tests/test_output.h"

namespace {

constexpr SInt32 kHoseOne = 0x10000;

UInt32 Rgb(int r, int g, int b, int mask = 0) {
  return static_cast<UInt32>(mask) << 24 | static_cast<UInt32>(r) << 16 | static_cast<UInt32>(g) << 8 |
         static_cast<UInt32>(b);
}

struct UndoCall {
  int column, row, undo;
};

class ImageHoseTest : public ModelTest {
 protected:
  static inline std::vector<SInt16> host_alerts;
  static inline std::vector<UndoCall> undo_calls;
  static inline int touches = 0;
  static SInt16 RecordAlert(SInt16 a) {
    host_alerts.push_back(a);
    return 0;
  }
  static SInt32 RecordUndo(IPictureDatabase*, SInt16 column, SInt16 row, int undo, int) {
    undo_calls.push_back({column, row, undo});
    return 0;
  }
  static SInt32 RecordTouch() {
    ++touches;
    return 0;
  }

  TinvoloGlobalFunctions saved_functions;
  std::vector<canvas*> pictures;
  SInt16 buffer_width = 0;
  UInt32* rows[3] = {nullptr, nullptr, nullptr};
  SInt16 counters[3] = {0, 0, 0};

  void SetUp() override {
    ModelTest::SetUp();
    saved_functions = glbFunc;
    InitBrushEngine();
    glbFunc.stop_alert = RecordAlert;
    glbFunc.save_tile_for_undo = RecordUndo;
    glbFunc.fdcTouchCanvas = RecordTouch;
    host_alerts.clear();
    undo_calls.clear();
    touches = 0;
    delete[] BSR.colorize_table;  // the colorize methods' table, built by an earlier test
    BSR = BrushStateRec();
    BSR.mask_mode = 1;
    BSR.opacity_clamped = 0xFFFF;
    BSR.grain_clamped = 0xFFFF;
    BSR.opacity_x257 = 257;
    bdef = BrushDefinition();
    bdef.opacity_animator = kAnimatorNone;
    bdef.grain_animator = kAnimatorNone;
    main_drawing_undo = 1;
  }

  void TearDown() override {
    for (canvas* c : pictures) c->Dispose();
    for (UInt32*& r : rows) {
      DisposePtr(reinterpret_cast<Ptr>(r));
      r = nullptr;
    }
    delete[] BSR.colorize_table;  // the colorize methods' table, built by an earlier test
    BSR = BrushStateRec();
    bdef = BrushDefinition();
    glbFunc = saved_functions;
    ModelTest::TearDown();
  }

  canvas* Picture(SInt16 height, SInt16 width, UInt32 fill) {
    canvas* c = MakeCanvas(height, width, fill);
    pictures.push_back(c);
    return c;
  }

  static UInt32 At(picture* p, int x, int y) { return p->image->GetPixel(static_cast<SInt16>(y), static_cast<SInt16>(x)); }
  static void Put(picture* p, int x, int y, UInt32 v) {
    p->image->pb_put(static_cast<SInt16>(y), static_cast<SInt16>(x), 1, &v);
  }

  // A nozzle of `cols` x `grid_rows` items of w x h pixels; item n is filled with ItemColour(n), opaque.
  canvas* Nozzle(int cols, int grid_rows, int w, int h) {
    canvas* n = Picture(static_cast<SInt16>(grid_rows * h), static_cast<SInt16>(cols * w), 0);
    for (int y = 0; y < grid_rows * h; ++y)
      for (int x = 0; x < cols * w; ++x) Put(n, x, y, ItemColour((y / h) * cols + x / w));
    return n;
  }
  static UInt32 ItemColour(int n) { return Rgb(10 + 20 * n, 5, 200 - 10 * n); }

  StructuredCloneParams Params(picture* source, SInt16 cols, SInt16 w, SInt16 h, SInt16 r1, SInt16 r2, SInt16 r3,
                               SInt16 index_rank, UInt8 grid = 0) {
    return StructuredCloneParams{cols,           w,        h,         r1,       r2,           r3,
                                 index_rank,     grid,     &buffer_width, &rows[0], &rows[1], &rows[2],
                                 &counters[0],   &counters[1], &counters[2], source};
  }

  // The item a dab drew: the colour at the pixel (x, y) of the destination.
  static int ItemAt(picture* p, int x, int y) {
    for (int n = 0; n < 64; ++n)
      if ((At(p, x, y) & 0xFFFFFF) == (ItemColour(n) & 0xFFFFFF)) return n;
    return -1;
  }
};

// --- Affine rotation ---

struct BoundsCase {
  const char* name;
  double sx, sy, dx, dy;
  SInt32 scale, angle;
  int top, left, bottom, right;
};

TEST_F(ImageHoseTest, PrepareGivesTheBoundingRectangleOfTheTurnedClip) {
  // Clip (0, 0, 16, 16). Unturned, the clip spans destination centre - source centre * scale to
  // + (16 - source centre) * scale; a quarter turn about the destination centre swaps the spans.
  const BoundsCase cases[] = {
      // 100 - 8 = 92 .. 100 + 8 = 108 either way.
      {"quarter turn", 8, 8, 100, 100, kHoseOne, 0x4000, 92, 92, 108, 108},
      {"half turn", 8, 8, 100, 100, kHoseOne, 0x8000, 92, 92, 108, 108},
      // Unturned edges 100.5 - 8.5 = 92 .. 108; turned about (100.5, 100.5): y from 100.5 - 7.5 = 93 to
      // 100.5 + 8.5 = 109, x from 92 to 108.
      {"turn about the given centres", 8.5, 8.5, 100.5, 100.5, kHoseOne, 0x4000, 93, 92, 109, 108},
      // Angle 0 is a full turn; scale 2: 100 - 2 * 8 = 84 .. 100 + 2 * 8 = 116.
      {"double size, no turn", 8, 8, 100, 100, 0x20000, 0, 84, 84, 116, 116},
      // Scale 200 acts as 256 = 1/256: the clip shrinks to 1/16 pixel about 100: empty.
      {"scale below 256", 8, 8, 100, 100, 200, 0, 100, 100, 100, 100},
  };
  const Rect clip{0, 0, 16, 16};
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Afro afro;
    const Rect r =
        afro.Prepare(&clip, static_cast<SInt32>(c.dx * kHoseOne), static_cast<SInt32>(c.dy * kHoseOne),
                     static_cast<SInt32>(c.sx * kHoseOne), static_cast<SInt32>(c.sy * kHoseOne), c.scale, c.angle);
    ExpectRect(r, c.top, c.left, c.bottom, c.right);
  }
}

TEST_F(ImageHoseTest, CornersFollowTheTurnDirection) {
  const Rect clip{0, 0, 16, 16};
  Afro afro;
  // Quarter turn: the top-right corner (108, 92) turns to the top: (92, 92).
  afro.Prepare(&clip, 100 * kHoseOne, 100 * kHoseOne, 8 * kHoseOne, 8 * kHoseOne, kHoseOne, 0x4000);
  EXPECT_EQ(afro.topmost.x, 92 * kHoseOne);
  EXPECT_EQ(afro.topmost.y, 92 * kHoseOne);
  // Half turn: the top-left corner (92, 92) lands at (108, 108) (the bottommost), the bottom-right at
  // (92, 92) (the topmost).
  afro.Prepare(&clip, 100 * kHoseOne, 100 * kHoseOne, 8 * kHoseOne, 8 * kHoseOne, kHoseOne, 0x8000);
  EXPECT_EQ(afro.bottommost.x, 108 * kHoseOne);
  EXPECT_EQ(afro.bottommost.y, 108 * kHoseOne);
  EXPECT_EQ(afro.topmost.x, 92 * kHoseOne);
  EXPECT_EQ(afro.topmost.y, 92 * kHoseOne);
  // fix_rotate alone: a quarter turn takes (cx + r, cy) to (cx, cy - r).
  SInt32 x = 110 * kHoseOne, y = 100 * kHoseOne;
  fix_rotate(&x, &y, 0x4000, 100 * kHoseOne, 100 * kHoseOne);
  EXPECT_EQ(x, 100 * kHoseOne);
  EXPECT_EQ(y, 90 * kHoseOne);
}

TEST_F(ImageHoseTest, TransformPointInPlaceEqualsSeparatePoints) {
  const Rect clip{0, 0, 16, 16};
  Afro afro;
  afro.Prepare(&clip, 100 * kHoseOne + 123, 77 * kHoseOne, 8 * kHoseOne, 8 * kHoseOne, 0x18000, 0x1234);
  const SInt32 in[2] = {95 * kHoseOne + 0x4000, 80 * kHoseOne + 0x8000};
  SInt32 out[2];
  afro.inverse.TransformPoint(out, in);
  SInt32 same[2] = {in[0], in[1]};
  afro.inverse.TransformPoint(same, same);
  EXPECT_EQ(same[0], out[0]);
  EXPECT_EQ(same[1], out[1]);
  // The forward matrix takes the result back to within 1/1000 pixel.
  SInt32 back[2];
  afro.forward.TransformPoint(back, out);
  EXPECT_NEAR(back[0], in[0], 64);
  EXPECT_NEAR(back[1], in[1], 64);
}

// The sampler: whole positions are pixel centres; outside the bounds is transparent in the edge colour.
TEST_F(ImageHoseTest, AlphaSamplerIsBilinearAndTransparentOutside) {
  canvas* p = Picture(4, 4, Rgb(0, 0, 0));
  Put(p, 1, 1, Rgb(100, 40, 0));
  Put(p, 2, 1, Rgb(200, 80, 0));
  Put(p, 3, 3, Rgb(30, 60, 90));
  const struct {
    const char* name;
    SInt32 x, y;
    UInt32 expected;
  } cases[] = {
      {"pixel centre", 1 * kHoseOne, 1 * kHoseOne, Rgb(100, 40, 0)},
      // Halfway: 100 + ((100 * 0x4000 * 2) >> 16) = 150, 40 + 20 = 60.
      {"halfway between two", 1 * kHoseOne + 0x8000, 1 * kHoseOne, Rgb(150, 60, 0)},
      // Half a pixel past the last column: the edge colour, mask 0 + ((255 * 0x4000 * 2) >> 16) = 127.
      {"half out at the edge", 3 * kHoseOne + 0x8000, 3 * kHoseOne, Rgb(30, 60, 90, 127)},
      // Far outside: the nearest pixel, (3, 0), black, fully transparent.
      {"far outside", 40 * kHoseOne, -7 * kHoseOne, Rgb(0, 0, 0, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pb_get_tmap_alpha(p, c.x, c.y), c.expected);
  }
  // Bounded to the item (1, 1)-(2, 2): the pixel to its right counts as transparent.
  const Rect item{1, 1, 2, 2};
  EXPECT_EQ(pb_get_tmap_alpha_in(p, item, 2 * kHoseOne, 1 * kHoseOne), Rgb(100, 40, 0, 255));
}

// A 16 x 16 item at 1.0 and angle 0 through the rotation lands exactly where the straight copy puts it;
// the extra column the scan conversion writes samples outside the item and leaves the canvas alone, even
// though the nozzle's next item lies there.
TEST_F(ImageHoseTest, UnturnedRotationReproducesTheStraightCopy) {
  canvas* nozzle = Nozzle(2, 1, 16, 16);
  canvas* dst = Picture(200, 200, Rgb(255, 255, 255));
  const Rect clip{0, 0, 16, 16};
  StructuredCloneParams params = Params(nozzle, 2, 16, 16, 2, 1, 1, 1);
  g_afro.Prepare(&clip, 100 * kHoseOne, 100 * kHoseOne, 8 * kHoseOne + 0x8000, 8 * kHoseOne + 0x8000, kHoseOne, 0);
  g_afro.RotatePictureClip(dst, nozzle, &clip, 100 * kHoseOne, 100 * kHoseOne, 0, 0, kHoseOne, 0, false, false, false,
                           0, params);
  for (int y = 90; y < 111; ++y)
    for (int x = 90; x < 111; ++x) {
      const bool inside = x >= 92 && x < 108 && y >= 92 && y < 108;
      ASSERT_EQ(At(dst, x, y) & 0xFFFFFF, (inside ? ItemColour(0) : Rgb(255, 255, 255)) & 0xFFFFFF)
          << x << "," << y;
    }
}

// A quarter turn of an item whose colour encodes its pixel (red 8 u, green 8 v), source centre (8.5, 8.5),
// destination centre (100, 100). The unturned clip spans 91.5 to 107.5; turned, the top corner is the
// top-right one at (91.5, 92.5), so the first row is r(92.5) = 93, sampled at y = 92.5 where the inverse
// matrix (u = 108.5 - y, v = x - 91.5) gives u = 16: outside the item, unchanged. Row i below samples
// u = 109 - i; the left edge stays at 91.5, so column X = 92 + j samples v = j exactly. The bottom corner's
// row, r(108.5) = 109, is not painted: item column 0 does not show.
TEST_F(ImageHoseTest, QuarterTurnMapsColumnsToRows) {
  canvas* nozzle = Picture(16, 16, 0);
  for (int v = 0; v < 16; ++v)
    for (int u = 0; u < 16; ++u) Put(nozzle, u, v, Rgb(8 * u, 8 * v, 50));
  canvas* dst = Picture(200, 200, Rgb(255, 255, 255));
  const Rect clip{0, 0, 16, 16};
  StructuredCloneParams params = Params(nozzle, 1, 16, 16, 1, 1, 1, 1);
  const Rect bounds = g_afro.Prepare(&clip, 100 * kHoseOne, 100 * kHoseOne, 8 * kHoseOne + 0x8000,
                                     8 * kHoseOne + 0x8000, kHoseOne, 0x4000);
  ExpectRect(bounds, 93, 92, 109, 108);
  g_afro.RotatePictureClip(dst, nozzle, &clip, 0, 0, 0, 0, kHoseOne, 0x4000, false, false, false, 0, params);
  for (int y = 88; y < 112; ++y)
    for (int x = 88; x < 112; ++x) {
      const bool inside = y >= 94 && y <= 108 && x >= 92 && x <= 107;
      ASSERT_EQ(At(dst, x, y) & 0xFFFFFF, inside ? Rgb(8 * (109 - y), 8 * (x - 92), 50) : 0xFFFFFFu)
          << x << "," << y;
    }
}

TEST_F(ImageHoseTest, ShapeShrunkBelowAPixelPaintsNothing) {
  canvas* nozzle = Nozzle(1, 1, 16, 16);
  canvas* dst = Picture(200, 200, Rgb(255, 255, 255));
  const Rect clip{0, 0, 16, 16};
  StructuredCloneParams params = Params(nozzle, 1, 16, 16, 1, 1, 1, 1);
  g_afro.Prepare(&clip, 100 * kHoseOne, 100 * kHoseOne, 8 * kHoseOne, 8 * kHoseOne, 200, 0);
  g_afro.RotatePictureClip(dst, nozzle, &clip, 0, 0, 0, 0, 200, 0, false, false, false, 0, params);
  for (int y = 95; y < 105; ++y)
    for (int x = 95; x < 105; ++x) ASSERT_EQ(At(dst, x, y), Rgb(255, 255, 255)) << x << "," << y;
}

// --- Span writer ---

TEST_F(ImageHoseTest, SpanWriterClipsToThePicture) {
  struct Case {
    const char* name;
    int x, y, count;
    int first_column, written, first_source;  // written pixels from first_column, from source index
  };
  const Case cases[] = {
      {"entirely left", -10, 5, 10, 0, 0, 0},
      {"entirely right", 20, 5, 4, 0, 0, 0},
      {"straddling the left edge: 7 pixels from the fourth", -3, 5, 10, 0, 7, 3},
      {"straddling the right edge", 16, 5, 10, 16, 4, 0},
      {"row at the height", 2, 20, 4, 0, 0, 0},
      {"last row", 2, 19, 4, 2, 4, 0},
      {"negative row", 2, -1, 4, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    canvas* dst = Picture(20, 20, Rgb(255, 255, 255));
    std::vector<UInt32> source(static_cast<size_t>(c.count));
    for (int i = 0; i < c.count; ++i) source[static_cast<size_t>(i)] = Rgb(i * 10, 0, 0);
    output_image_hose_span(dst, source.data(), c.x, c.y, c.count, false, false, false);
    int changed = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        if (At(dst, x, y) != Rgb(255, 255, 255)) ++changed;
    EXPECT_EQ(changed, c.written);
    for (int i = 0; i < c.written; ++i)
      EXPECT_EQ(At(dst, c.first_column + i, c.y), Rgb((c.first_source + i) * 10, 0, 0));
  }
}

TEST_F(ImageHoseTest, SpanWriterCombinesByTheBrushState) {
  canvas* dst = Picture(4, 8, Rgb(10, 20, 30, 0x40));
  // Plain: a transparent source pixel leaves the destination, an opaque one replaces its colour and keeps
  // its mask byte.
  UInt32 plain[2] = {Rgb(200, 100, 50, 255), Rgb(200, 100, 50, 0)};
  output_image_hose_span(dst, plain, 0, 0, 2, false, false, false);
  EXPECT_EQ(At(dst, 0, 0), Rgb(10, 20, 30, 0x40));
  EXPECT_EQ(At(dst, 1, 0), Rgb(200, 100, 50, 0x40));

  // Transparency layer, mode 1, opacity257 257: an opaque source gives t = (255 * 257) >> 1 = 32767, so each
  // channel c becomes c + (((s - c) * 32767) >> 15) on an opaque destination; a transparent one gives t = 0.
  canvas* layer_dst = Picture(4, 8, Rgb(10, 20, 30));
  BSR.into_layer = 1;
  UInt32 layered[2] = {Rgb(200, 100, 50, 255), Rgb(200, 100, 50, 0)};
  output_image_hose_span(layer_dst, layered, 0, 1, 2, false, false, false);
  auto step = [](int c, int s) { return c + (((s - c) * 32767) >> 15); };
  EXPECT_EQ(At(layer_dst, 0, 1), Rgb(10, 20, 30));
  EXPECT_EQ(At(layer_dst, 1, 1), Rgb(step(10, 200), step(20, 100), step(30, 50)));
}

TEST_F(ImageHoseTest, CombineBuffersPicksTheProcedureByTheCompositingFlags) {
  static int called = -1;
  glbFunc.fc_max_mask_flat = [](UInt32*, const UInt32*, SInt16) { called = 0; };
  glbFunc.fc_max_mask_norm = [](UInt32*, const UInt32*, SInt16) { called = 1; };
  glbFunc.fc_max_mask_inv = [](UInt32*, const UInt32*, SInt16) { called = 2; };
  glbFunc.fc_opacity_mask_flat = [](UInt32*, const UInt32*, SInt16) { called = 3; };
  glbFunc.fc_opacity_mask_norm = [](UInt32*, const UInt32*, SInt16) { called = 4; };
  glbFunc.fc_opacity_mask_inv = [](UInt32*, const UInt32*, SInt16) { called = 5; };
  const struct {
    bool opacity;
    UInt8 positional, inverted;
    int expected;
  } cases[] = {{false, 0, 0, 0}, {false, 0, 1, 0}, {false, 1, 0, 1}, {false, 1, 1, 2},
               {true, 0, 0, 3},  {true, 0, 1, 3},  {true, 1, 0, 4},  {true, 1, 1, 5}};
  canvas* p = Picture(2, 2, 0);
  UInt32 d = 0, s = 0;
  for (const auto& c : cases) {
    p->positional = c.positional;
    p->inverted = c.inverted;
    called = -1;
    CombineBuffers(p, &d, &s, 1, c.opacity);
    EXPECT_EQ(called, c.expected) << c.opacity << int(c.positional) << int(c.inverted);
  }
}

// --- Structured clone ---

TEST_F(ImageHoseTest, SequentialRankAdvancesBeforeItReads) {
  canvas* nozzle = Nozzle(3, 1, 4, 4);
  canvas* dst = Picture(40, 40, Rgb(255, 255, 255));
  StructuredCloneParams params = Params(nozzle, 3, 4, 4, 3, 1, 1, 1);
  const SInt32 position[2] = {10 * kHoseOne, 10 * kHoseOne};
  Rect changed{};
  std::vector<int> items;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(structured_clone_store(dst, position, kSequentialRank, 0, 0, 0, kHoseOne, &changed, true, params));
    items.push_back(ItemAt(dst, 10, 10));
  }
  EXPECT_EQ(items, (std::vector<int>{1, 2, 0, 1}));
  // Without advance the current item repeats.
  ASSERT_TRUE(structured_clone_store(dst, position, kSequentialRank, 0, 0, 0, kHoseOne, &changed, false, params));
  EXPECT_EQ(ItemAt(dst, 10, 10), 1);
}

TEST_F(ImageHoseTest, RankFractionsChooseTheItem) {
  // 4 x 2 items; rank k takes (items_k * fraction) >> 16.
  canvas* nozzle = Nozzle(4, 2, 4, 4);
  const struct {
    SInt16 index_rank;
    SInt32 r1, r2, r3;
    int expected;
  } cases[] = {
      {1, 0xC000, 0, 0, 3},            // 4 * 0.75 = 3
      {2, 0x8000, 0x8000, 0, 6},       // 4 * (2 * 0.5) + 4 * 0.5 = 4 * 1 + 2
      {3, 0x4000, 0x8000, 0xFFFF, 5},  // i1 = 1, i2 = 1, i3 = (1 * 0xFFFF) >> 16 = 0: 4 * (1 + 0) + 1
  };
  for (const auto& c : cases) {
    canvas* dst = Picture(40, 40, Rgb(255, 255, 255));
    StructuredCloneParams params = Params(nozzle, 4, 4, 4, 4, 2, 1, c.index_rank);
    const SInt32 position[2] = {10 * kHoseOne, 10 * kHoseOne};
    Rect changed{};
    ASSERT_TRUE(structured_clone_store(dst, position, c.r1, c.r2, c.r3, 0, kHoseOne, &changed, true, params));
    EXPECT_EQ(ItemAt(dst, 10, 10), c.expected) << c.index_rank;
  }
}

TEST_F(ImageHoseTest, PlacementCentresOrSnapsTheItem) {
  const struct {
    const char* name;
    SInt16 w, h;
    UInt8 grid;
    SInt32 x, y;
    int top, left, bottom, right;
  } cases[] = {
      // cx = cy = (10.5 + 0.5) = 11; top = 11 - 4 / 2 = 9, left = 11 - 5 / 2 = 9.
      {"centred", 5, 4, 0, 10 * kHoseOne + 0x8000, 10 * kHoseOne + 0x8000, 9, 9, 13, 14},
      // top = 40 - 8 = 32 -> 16 * ((32 + 8) / 16) = 32; left = 23 - 8 = 15 -> 16 * ((15 + 8) / 16) = 16.
      {"snapped to the grid", 16, 16, 1, 23 * kHoseOne, 40 * kHoseOne, 32, 16, 48, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    touches = 0;
    canvas* nozzle = Nozzle(1, 1, c.w, c.h);
    canvas* dst = Picture(100, 100, Rgb(255, 255, 255));
    StructuredCloneParams params = Params(nozzle, 1, c.w, c.h, 1, 1, 1, 1, c.grid);
    const SInt32 position[2] = {c.x, c.y};
    Rect changed{};
    ASSERT_TRUE(structured_clone_store(dst, position, 0, 0, 0, 0, kHoseOne, &changed, true, params));
    ExpectRect(changed, c.top, c.left, c.bottom, c.right);
    EXPECT_EQ(ItemAt(dst, c.left, c.top), 0);
    EXPECT_EQ(At(dst, c.right, c.top), Rgb(255, 255, 255));
    EXPECT_EQ(touches, 1);
  }
}

TEST_F(ImageHoseTest, OnlyATurnOrAScaleTakesTheRotation) {
  canvas* nozzle = Nozzle(1, 1, 8, 8);
  const struct {
    SInt32 angle, scale;
    bool turned;
  } cases[] = {{0, kHoseOne, false}, {0x10000, kHoseOne, false}, {1, kHoseOne, true}, {0, 0x10001, true}};
  for (const auto& c : cases) {
    canvas* dst = Picture(60, 60, Rgb(255, 255, 255));
    StructuredCloneParams params = Params(nozzle, 1, 8, 8, 1, 1, 1, 1);
    g_afro.angle = 0x5555;  // a value no dab here uses
    const SInt32 position[2] = {30 * kHoseOne, 30 * kHoseOne};
    Rect changed{};
    ASSERT_TRUE(structured_clone_store(dst, position, 0, 0, 0, c.angle, c.scale, &changed, true, params));
    EXPECT_EQ(g_afro.angle != 0x5555, c.turned) << c.angle << " " << c.scale;
  }
}

TEST_F(ImageHoseTest, UnusableRecordsAndMisplacedDabsDrawNothing) {
  canvas* nozzle = Nozzle(2, 1, 4, 4);
  canvas* dst = Picture(40, 40, Rgb(255, 255, 255));
  const struct {
    const char* name;
    SInt16 cols, w, h, index_rank;
    SInt32 x, rank1;
    bool alert;
  } cases[] = {
      {"index rank 0", 2, 4, 4, 0, 10, 0, false},
      {"index rank 4", 2, 4, 4, 4, 10, 0, false},
      {"no columns", 0, 4, 4, 1, 10, 0, false},
      {"no item width", 2, 0, 4, 1, 10, 0, false},
      {"no item height", 2, 4, 0, 1, 10, 0, false},
      // 3 items of 4 over a nozzle of 2: item 2 lies at columns 8 to 12 of an 8-pixel nozzle.
      {"item outside the nozzle", 3, 4, 4, 1, 10, 0xFFFF, true},
      {"dab right of the picture", 2, 4, 4, 1, 60, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_alerts.clear();
    undo_calls.clear();
    StructuredCloneParams params = Params(nozzle, c.cols, c.w, c.h, 3, 1, 1, c.index_rank);
    const SInt32 position[2] = {c.x * kHoseOne, 10 * kHoseOne};
    Rect changed{1, 2, 3, 4};
    EXPECT_FALSE(structured_clone_store(dst, position, c.rank1, 0, 0, 0, kHoseOne, &changed, true, params));
    ExpectRect(changed, 1, 2, 3, 4);
    EXPECT_EQ(host_alerts, c.alert ? std::vector<SInt16>{388} : std::vector<SInt16>{});
    EXPECT_TRUE(undo_calls.empty());
  }
  StructuredCloneParams none = Params(nullptr, 2, 4, 4, 2, 1, 1, 1);
  const SInt32 position[2] = {10 * kHoseOne, 10 * kHoseOne};
  Rect changed{};
  EXPECT_FALSE(structured_clone_store(dst, position, 0, 0, 0, 0, kHoseOne, &changed, true, none));
  EXPECT_EQ(touches, 0);
}

TEST_F(ImageHoseTest, DabOverTheLeftEdgeCopiesFromWhereTheCanvasBegins) {
  canvas* nozzle = Picture(4, 8, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) Put(nozzle, x, y, Rgb(20 * x, 10 * y, 7));
  canvas* dst = Picture(20, 20, Rgb(255, 255, 255));
  StructuredCloneParams params = Params(nozzle, 1, 8, 4, 1, 1, 1, 1);
  // cx = 2: left = 2 - 4 = -2, so canvas column 0 takes item column 2.
  const SInt32 position[2] = {2 * kHoseOne, 10 * kHoseOne};
  Rect changed{};
  ASSERT_TRUE(structured_clone_store(dst, position, 0, 0, 0, 0, kHoseOne, &changed, true, params));
  ExpectRect(changed, 8, 0, 12, 6);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(At(dst, x, 8 + y), Rgb(20 * (x + 2), 10 * y, 7)) << x << "," << y;
}

TEST_F(ImageHoseTest, SelectedMaskTakesTheLuminance) {
  canvas* nozzle = Picture(2, 2, 0);
  Put(nozzle, 0, 0, Rgb(200, 100, 50));       // opaque: L = (6000 + 5900 + 550 + 50) / 100 = 125
  Put(nozzle, 1, 0, Rgb(200, 100, 50, 255));  // transparent
  canvas* dst = Picture(20, 20, Rgb(255, 255, 255));
  canvas::main_buffer = dst;
  TKdStringUTF8 name("hose mask");
  user_mask* m = new_user_mask(dst, dst, name);
  ASSERT_NE(m, nullptr);
  mask_entry* e = new_mask(dst, dst, mask_type_user, name, m);
  ASSERT_NE(e, nullptr);
  select_mask(dst, e);
  dst->selected_mask = e;  // nothing in the engine selects one
  std::vector<UInt32> fill(20, 0x37000000u);
  for (SInt16 y = 0; y < 20; ++y) RIP_pb_put_mask(m->plane, y, 0, 20, fill.data(), 3, false);

  StructuredCloneParams params = Params(nozzle, 1, 2, 1, 1, 1, 1, 1);
  const SInt32 position[2] = {5 * kHoseOne, 5 * kHoseOne};  // left = 5 - 1 = 4, top = 5
  Rect changed{};
  ASSERT_TRUE(structured_clone_store(dst, position, 0, 0, 0, 0, kHoseOne, &changed, true, params));
  UInt32 row[2] = {0, 0};
  RIP_pb_get_mask(m->plane, 5, 4, 2, row, 3, false);
  EXPECT_EQ(row[0] >> 24, 125u);
  EXPECT_EQ(row[1] >> 24, 0x37u);
  EXPECT_EQ(At(dst, 4, 5), Rgb(255, 255, 255));  // the picture is not painted
  // The undo record is the mask's: one tile, undo on.
  ASSERT_EQ(undo_calls.size(), 1u);
  EXPECT_EQ(undo_calls[0].undo, 1);
  dst->selected_mask = nullptr;
  canvas::main_buffer = nullptr;
}

// Layer-mask flag, mode 2, positional flag clear: k is the mask byte of the destination pixel just read,
// never a row left over from an earlier dab. k = 255 with an opaque source: t = (255 * 255 * 257 + 256) >> 9
// = 32640, so c becomes c + (((s - c) * 32640) >> 15) and the mask byte stays; k = 0 gives t = 0.
TEST_F(ImageHoseTest, LayerMaskModeTakesKFromTheDestinationRow) {
  canvas* nozzle = Picture(1, 2, Rgb(200, 100, 50));
  canvas* dst = Picture(10, 10, Rgb(10, 20, 30, 255));
  Put(dst, 5, 5, Rgb(10, 20, 30, 0));
  BSR.mask_from_canvas = 1;
  BSR.mask_mode = 2;
  StructuredCloneParams params = Params(nozzle, 1, 2, 1, 1, 1, 1, 1);
  // A first dab elsewhere leaves its row in the work rows.
  const SInt32 first[2] = {2 * kHoseOne, 2 * kHoseOne};
  Rect changed{};
  ASSERT_TRUE(structured_clone_store(dst, first, 0, 0, 0, 0, kHoseOne, &changed, true, params));
  const SInt32 position[2] = {5 * kHoseOne, 5 * kHoseOne};  // left = 5 - 1 = 4: pixels (4, 5) and (5, 5)
  ASSERT_TRUE(structured_clone_store(dst, position, 0, 0, 0, 0, kHoseOne, &changed, true, params));
  auto step = [](int c, int s) { return c + (((s - c) * 32640) >> 15); };
  EXPECT_EQ(At(dst, 4, 5), Rgb(step(10, 200), step(20, 100), step(30, 50), 255));
  EXPECT_EQ(At(dst, 5, 5), Rgb(10, 20, 30, 0));
}

// The span writer takes k from the canvas row under the destination (the host's canvas-under row): with
// mode 3, k = 0 under the first pixel gives t = (255 * 255 * 257 + 256) >> 9 = 32640, k = 255 gives 0.
TEST_F(ImageHoseTest, SpanWriterTakesKFromTheCanvasUnderTheRow) {
  canvas* under = Picture(10, 10, Rgb(0, 0, 0, 255));
  Put(under, 3, 4, Rgb(0, 0, 0, 0));
  canvas::main_buffer = under;
  canvas* dst = Picture(10, 10, Rgb(10, 20, 30, 0x80));
  BSR.mask_from_canvas = 1;
  BSR.mask_mode = 3;
  UInt32 source[2] = {Rgb(200, 100, 50), Rgb(200, 100, 50)};
  output_image_hose_span(dst, source, 3, 4, 2, false, false, false);
  auto step = [](int c, int s) { return c + (((s - c) * 32640) >> 15); };
  EXPECT_EQ(At(dst, 3, 4), Rgb(step(10, 200), step(20, 100), step(30, 50), 0x80));
  EXPECT_EQ(At(dst, 4, 4), Rgb(10, 20, 30, 0x80));
  canvas::main_buffer = nullptr;
}

TEST_F(ImageHoseTest, UndoSavesEveryTileTheRectangleTouches) {
  canvas* p = Picture(600, 800, 0);
  const Rect r{230, 250, 490, 700};
  // Pixel tiles of 240: rows 230 / 240 = 0 to 489 / 240 = 2, columns 250 / 240 = 1 to 699 / 240 = 2.
  save_rt_for_undo(p->image, &r, false, false);
  const std::vector<std::pair<int, int>> expected = {{1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}};
  ASSERT_EQ(undo_calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(undo_calls[i].column, expected[i].first);
    EXPECT_EQ(undo_calls[i].row, expected[i].second);
    EXPECT_EQ(undo_calls[i].undo, 1);
  }
  // Mask tiles are 960 bytes wide: one column; while auto-stroking the undo flag is off.
  undo_calls.clear();
  save_rt_for_undo(p->image, &r, true, true);
  ASSERT_EQ(undo_calls.size(), 3u);
  for (const UndoCall& c : undo_calls) {
    EXPECT_EQ(c.column, 0);
    EXPECT_EQ(c.undo, 0);
  }
  // No hook: nothing is saved.
  undo_calls.clear();
  glbFunc.save_tile_for_undo = nullptr;
  save_rt_for_undo(p->image, &r, false, false);
  EXPECT_TRUE(undo_calls.empty());
}

TEST_F(ImageHoseTest, GuardedRectanglesStayInsideTheOwner) {
  canvas* p = Picture(10, 10, Rgb(1, 2, 3));
  const struct {
    Rect r;
    bool inside;
  } cases[] = {{{0, 0, 2, 2}, true}, {{8, 8, 10, 10}, true}, {{-1, 0, 1, 2}, false},
               {{0, -1, 2, 1}, false}, {{9, 0, 11, 2}, false}, {{0, 9, 2, 11}, false}};
  for (const auto& c : cases) {
    UInt32 in[4] = {Rgb(9, 9, 9), Rgb(9, 9, 9), Rgb(9, 9, 9), Rgb(9, 9, 9)};
    UInt32 out[4] = {5, 5, 5, 5};
    pb_put_rect(p->image, &c.r, in);
    pb_get_rect(p->image, &c.r, out);
    EXPECT_EQ(out[0], c.inside ? Rgb(9, 9, 9) : 5u) << c.r.top << "," << c.r.left;
  }
  EXPECT_EQ(At(p, 0, 9), Rgb(1, 2, 3));
}

// A turned and enlarged dab through the store onto a canvas, against the committed reference.
TEST_F(ImageHoseTest, RotatedNozzleDabMatchesTheReference) {
  // Item 1 of a two-item nozzle: an "F" in dark red on a transparent ground, with a blue foot.
  canvas* nozzle = Picture(16, 32, Rgb(0, 0, 0, 255));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool stem = x >= 3 && x < 6 && y >= 2 && y < 14;
      const bool bar = (y >= 2 && y < 5 && x >= 3 && x < 13) || (y >= 7 && y < 9 && x >= 3 && x < 10);
      const bool foot = y >= 12 && y < 14 && x >= 6 && x < 9;
      if (foot) Put(nozzle, 16 + x, y, Rgb(30, 60, 200));
      else if (stem || bar) Put(nozzle, 16 + x, y, Rgb(160, 20, 30));
      Put(nozzle, x, y, Rgb(0, 200, 0));  // item 0: solid green, must not show
    }
  canvas* dst = Picture(48, 48, Rgb(250, 245, 230));
  StructuredCloneParams params = Params(nozzle, 2, 16, 16, 2, 1, 1, 1);
  const SInt32 position[2] = {24 * kHoseOne, 24 * kHoseOne};
  Rect changed{};
  // Item 1 (2 * 0x8000 >> 16), an eighth of a turn, 1.75 times the size.
  ASSERT_TRUE(structured_clone_store(dst, position, 0x8000, 0, 0, 0x2000, 0x1C000, &changed, true, params));

  platform::PixelBuffer painted(48, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) painted.Row(y)[x] = At(dst, x, y) & 0xFFFFFF;
  const platform::Image image(std::move(painted));
  platform::WritePngFile(image, fixture::TestOutputPath("rotated_nozzle_dab.png"));
  const auto ref_path = std::filesystem::path(TINVOLO_SOURCE_ROOT) / "engine/methods/tests/ref/rotated_nozzle_dab.png";
  ASSERT_TRUE(std::filesystem::exists(ref_path)) << ref_path;
  const platform::Image ref = platform::DecodeImageFile(ref_path);
  ASSERT_EQ(ref.width(), 48);
  ASSERT_EQ(ref.height(), 48);
  int worst = 0, green = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const UInt32 a = image.Pixel(x, y), b = ref.Pixel(x, y);
      for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
      if (((a >> 8) & 0xFF) > 150 && ((a >> 16) & 0xFF) < 100) ++green;
    }
  EXPECT_LE(worst, 2);
  EXPECT_EQ(green, 0);  // nothing of the neighbouring item
}

}  // namespace
