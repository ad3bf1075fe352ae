/*
 * Drives single dabs through the brush's store procedures and checks the pixels, spans, tile flags
 * and counters they leave. A test makes a canvas and a pen, sets the global tile worker (tileproc)
 * and span method (vectorproc), and calls a store. The store hands the touched tiles to the
 * worker, which passes row spans to the method. Recording methods write coordinates or log the
 * message, so a wrong position shows up as a wrong value. Procs, brush definition, clone settings
 * and callbacks are globals: they must be set before the store call, and pointers to locals
 * cleared before the test ends.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"
#include "engine/brush/store/store_procs.h"
#include "engine/brush/tests/walk_test_support.h"
#include "engine/brush/walk/tile_workers.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/media/watercolour/water_color_layer.h"
#include "engine/methods/drop/drop.h"
#include "engine/methods/pixel/cover_methods.h"
#include "platform/tests/test_output.h"

namespace {

using walk_test::RecordSpan;
using walk_test::Spans;
using walk_test::TestPen;
using walk_test::WalkTest;

// The top byte, which serves as the mask byte, is 0 here; tests that need another mask value use
// another fill.
constexpr UInt32 kWhite = 0x00FFFFFF;

// The coordinates word the recording method writes at (x, y).
UInt32 Mark(int x, int y) { return static_cast<UInt32>(y) << 16 | static_cast<UInt32>(x); }

// Base of the store tests: unless a test assigns other procs after SetUp, a dab goes through the
// plain tile worker into the recording method, which writes each covered pixel's own coordinates.
class StoreTest : public WalkTest {
 protected:
  explicit StoreTest(UInt32 budget = 0) : WalkTest(budget) {}
  void SetUp() override {
    WalkTest::SetUp();
    tileproc = regular_tile;
    vectorproc = RecordSpan;
  }
  // Every pixel of the picture equals the mark inside the dab (pen rectangle at `point`, nonzero bytes)
  // and `fill` elsewhere.
  static void ExpectDab(picture* p, pen_header* pen, Point point, UInt32 fill) {
    // The rectangle comes from the same pen and point as the store call, so the expectation
    // follows the pen's hot spot.
    Rect r;
    get_pen_rect(pen, point, &r);
    int wrong = 0;
    for (int y = 0; y < p->height; ++y)
      for (int x = 0; x < p->width; ++x) {
        // The rectangle is half-open, and its tests come first so that the dab bytes, stored row
        // by row with ncols to a row, are never indexed outside the pen.
        const bool in = y >= r.top && y < r.bottom && x >= r.left && x < r.right &&
                        pen_dab(pen)[(y - r.top) * pen->ncols + (x - r.left)] != 0;
        // The counter rises only on a mismatch, and just the first four are printed; the full
        // total is still checked below.
        if (Pixel(p, x, y) != (in ? Mark(x, y) : fill) && ++wrong < 5)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << Pixel(p, x, y);
      }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(StoreTest, PenStoreIntoConstantCellsMakesThemRealAndDirtyAndPaintsOnlyTheDab) {
  canvas* c = Canvas(480, 480, kWhite);
  // A round pen of radius 10 straddling the four tiles.
  TestPen pen(21, 21, 10, 10, [](int r, int col) { return (r - 10) * (r - 10) + (col - 10) * (col - 10) <= 100 ? 200 : 0; });
  // A fresh canvas has constant cells with no tile behind them, so the tiles found after the store
  // were made by it.
  ASSERT_TRUE(Cell(c->image, 0, 0)->IsConstant());
  pen_store(pen.get(), Point{240, 240}, nullptr, c, &state);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column) {
      ITileControl* cell = Cell(c->image, column, row);
      EXPECT_FALSE(cell->IsConstant()) << column << "," << row;
      ASSERT_NE(cell->GetTile(), nullptr);
      EXPECT_TRUE(cell->GetTile()->GetFlag(kTileDirty));
      // The store must release the tiles it worked on, or they would stay locked in the pool.
      EXPECT_FALSE(cell->GetTile()->GetFlag(kTileLocked));
    }
  ExpectDab(c, pen.get(), Point{240, 240}, kWhite);
  // 21 rows, each cut at column 240 into two spans, rows 230..250 in two tile rows.
  EXPECT_EQ(Spans().size(), 42u);
  // Spans run the full pen width, zero bytes included: the pen's top row has a single nonzero
  // byte, at column 240, and still counts as two spans. Leaving uncovered pixels alone is
  // therefore up to the method.
  for (const auto& s : Spans()) {
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.mask, s.dst) << "a canvas stroke gates with its own pixels";
  }
}

TEST_F(StoreTest, DabsOutsideThePictureAreRejectedAndEdgeDabsClipToThePicture) {
  // With 240-pixel tiles, a 250-pixel canvas uses only the first 10 columns and rows of its second
  // tiles.
  canvas* c = Canvas(250, 250, kWhite);
  TestPen pen = TestPen::Square(11);
  // Points are given vertical first, so {20, 255} is row 20, column 255: its pen starts at column
  // 250, just past the last one.
  struct Case {
    Point point;
    bool paints;
  };
  // Pen rectangle = point - 5 .. point + 6. Rejected only when top >= 250, bottom < 0, left >= 250, right < 0.
  const Case cases[] = {{{-6, 20}, false},  // rows -11..-1: bottom 0 passes the test but nothing lies inside
                        {{-12, 20}, false}, {{20, 255}, false}, {{255, 20}, false}, {{245, 245}, true}};
  for (const Case& k : cases) {
    // Emptied for each case, since spans left from an earlier dab would count as painting.
    Spans().clear();
    pen_store(pen.get(), k.point, nullptr, c, &state);
    EXPECT_EQ(!Spans().empty(), k.paints) << k.point.h << "," << k.point.v;
  }
  // One check over the whole picture also proves that the four rejected dabs left no pixel behind.
  ExpectDab(c, pen.get(), Point{245, 245}, kWhite);
  // The tile at the picture's corner keeps its words beyond column and row 249 (picture width 250).
  ITile* t = Cell(c->image, 1, 1)->GetTile();
  // Tile words are indexed with a stride of 240 from the tile's own corner: picture pixel (249,
  // 245) is row 5, column 9. The next two checks hit column 250 and row 250, which the pen covers
  // but the picture does not.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetData()[5 * 240 + 9], Mark(249, 245));
  EXPECT_EQ(t->GetData()[5 * 240 + 10], kWhite);
  EXPECT_EQ(t->GetData()[10 * 240 + 5], kWhite);
}

TEST_F(StoreTest, PenOpacityAtFullStrengthPaintsTheBrushColour) {
  canvas* c = Canvas(480, 480, kWhite);
  vectorproc = pen_opacity;
  state.cur_color = 0x00102030;
  // The setter works on the global BSR, while the store is handed the fixture's own state, so both
  // opacity values have to be copied across.
  set_brush_state_opacity(65536);
  state.opacity = BSR.opacity;
  state.opacity_x16447 = BSR.opacity_x16447;
  TestPen pen = TestPen::Square(9);
  pen_store(pen.get(), Point{100, 100}, nullptr, c, &state);
  // d = 255, opacity_x16447 = 16447: w = (255 * 16447 + 64) >> 7 = 32766; from 255 toward 0x10:
  // 255 + ((32766 * (16 - 255) + k) >> 15) = 16 for every dither k in 5461..27306.
  EXPECT_EQ(Pixel(c, 100, 100), 0x00102030u);
  // A 9-pixel pen at 100 covers 96..104: its corner is painted in full and column 95 is untouched.
  EXPECT_EQ(Pixel(c, 96, 96), 0x00102030u);
  EXPECT_EQ(Pixel(c, 95, 100), kWhite);
}

TEST_F(StoreTest, GrainSpansOfAWholeTileRowReadTheWrappedPaper) {
  ASSERT_TRUE(install_default_grain());
  canvas* c = Canvas(240, 480, kWhite);
  tileproc = grain_tile;
  // One row as wide as a tile, with its hot spot at the left end, so the dab fills row 7 of the
  // first tile exactly and the neighbouring tile gets no span.
  TestPen pen(1, 240, 0, 0, [](int, int) { return 255; });
  pen_store(pen.get(), Point{7, 0}, nullptr, c, &state);  // one row, x 0..239: one span of 240
  ASSERT_EQ(Spans().size(), 1u);
  const auto& s = Spans()[0];
  EXPECT_EQ(s.count, 240);
  EXPECT_EQ(s.mode, 1 | kVbmGrainSupplied);
  // The grain row must match the paper read pixel by pixel at the same x and y, across the whole
  // width of the tile.
  for (int i = 0; i < 240; ++i) ASSERT_EQ(s.grain[i], grain_load_pixel(static_cast<SInt16>(i), 7)) << i;
  dispose_grain();
}

TEST_F(StoreTest, DepthWorkerSendsSelectorFourSpansToTheDepthMethodOnly) {
  canvas* c = Canvas(240, 240, kWhite);
  ASSERT_TRUE(picture_database::new_database(c->depth_db, c, 240, 240, 0, tile_data_depth, true, 0, 0));
  // The methods are plain function pointers, so their lambdas cannot capture; counters live in
  // statics and are reset by hand because statics outlast a run of the test.
  static int colour_calls, depth_calls;
  colour_calls = depth_calls = 0;
  vectorproc = [](VectorBrushMessage*, BrushStateRec*) { ++colour_calls; };
  // Depth has its own worker and method globals. The colour pair stays installed, so a zero colour
  // count shows that this store does not use it.
  impastotileproc = regular_tile;
  impastovectorproc = [](VectorBrushMessage* m, BrushStateRec*) {
    ++depth_calls;
    for (int i = 0; i < m->count; ++i) m->depth[i] = 77;
  };
  TestPen pen = TestPen::Square(5);
  pen_depth_store(pen.get(), Point{50, 50}, nullptr, c, &state);
  EXPECT_EQ(colour_calls, 0);
  // One span for each of the pen's five rows, all within one tile.
  EXPECT_EQ(depth_calls, 5);
  UInt32 d = 0;
  c->depth_db->pb_get(50, 50, 1, &d);
  EXPECT_EQ(d, 77u);
  ITile* depth_tile = Cell(c->depth_db, 0, 0)->GetTile();
  ASSERT_NE(depth_tile, nullptr) << "the depth method never reached the tile";
  EXPECT_TRUE(depth_tile->GetFlag(kTileDirty));
  // Without a depth method the store touches the canvas but walks nothing.
  impastovectorproc = nullptr;
  pen_depth_store(pen.get(), Point{50, 50}, nullptr, c, &state);
  EXPECT_EQ(depth_calls, 5);
}

TEST_F(StoreTest, ACloneDabPaintsOnlyInsideTheCloneRectangle) {
  canvas* c = Canvas(480, 480, kWhite);
  tileproc = regular_clone_tile;
  // Copies the supplied source pixels instead of writing marks, so the result shows which source
  // pixel went where.
  vectorproc = walk_test::CopySource;
  // The source buffer stands for canvas rows 236..243 and columns 238..247, each pixel naming itself.
  clone_rect = Rect{236, 238, 244, 248};
  // The extra 0x01 in the top byte tells a copied pixel from white paper and from a plain mark.
  std::vector<UInt32> source(8 * 10);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) source[y * 10 + x] = Mark(238 + x, 236 + y) | 0x01000000;
  // The global borrows the vector's storage and must be cleared before the vector goes out of
  // scope.
  clone_buf_org = source.data();
  clone_buf_org_width = 10;
  TestPen pen = TestPen::Square(21);  // rows and columns 230..250
  pen_store(pen.get(), Point{240, 240}, nullptr, c, &state);
  // The window reaches past the pen's 230..250 on every side. The clone rectangle lies wholly
  // inside the pen, so it alone decides what is painted.
  for (int y = 228; y < 252; ++y)
    for (int x = 228; x < 252; ++x) {
      const bool in = y >= 236 && y < 244 && x >= 238 && x < 248;
      ASSERT_EQ(Pixel(c, x, y), in ? (Mark(x, y) | 0x01000000) : kWhite) << x << "," << y;
    }
  for (const auto& s : Spans()) EXPECT_EQ(s.mode, 1 | kVbmSrcSupplied);
  clone_buf_org = nullptr;
}

TEST_F(StoreTest, MaskFamilyWithoutACanvasMaskRowGatesWithTheDestinationPixels) {
  canvas* c = Canvas(240, 240, 0x80FFFFFF);
  tileproc = regular_mask_tile;
  state.mask_mode = 2;
  state.mask_from_canvas = 0;
  vectorproc = RecordSpan;
  // The mask word is read inside the method, while the span is being handled, and kept in a static
  // because the lambda cannot capture.
  static std::vector<UInt32> masks;
  masks.clear();
  vectorproc = [](VectorBrushMessage* m, BrushStateRec*) { masks.push_back(m->mask[0]); };
  TestPen pen = TestPen::Square(3);
  pen_mask_store(pen.get(), Point{10, 10}, nullptr, c, &state);
  ASSERT_EQ(masks.size(), 3u);
  // The fill's top byte is 0x80, unlike the white canvas, so the value can be recognised as the
  // destination pixel itself.
  for (UInt32 m : masks) EXPECT_EQ(m, 0x80FFFFFFu);
  // The gate is read as bytes out of 4-byte pixels: a step of 4 from byte 3, which on a
  // little-endian machine is the top byte, here 0x80.
  EXPECT_EQ(state.mask_step, 4);
  EXPECT_EQ(state.mask_byte_index, 3);
}

TEST_F(StoreTest, WetStoreOnAnythingButAWatercolourLayerPaintsNothingButSetsTheWetFlag) {
  canvas* c = Canvas(240, 240, kWhite);
  TestPen pen = TestPen::Square(5);
  // Pairs of post_diffuse and the flag bits expected after the store: 0 gives 2, 1 gives 0.
  for (auto [post_diffuse, bits] : {std::pair<int, int>{0, 2}, {1, 0}}) {
    bdef.post_diffuse = static_cast<SInt16>(post_diffuse);
    // 9 is neither expected result, so a store that left the bits alone would fail.
    state.wet_flag_bits = 9;
    wet_store(pen.get(), Point{-100, -100}, nullptr, c, &state);  // rejected, still sets the bits
    EXPECT_EQ(state.wet_flag_bits, bits);
    wet_store(pen.get(), Point{50, 50}, nullptr, c, &state);
  }
  EXPECT_TRUE(Spans().empty());
}

TEST_F(StoreTest, EraserTileRunsColourThenDepthThenWetPaintPasses) {
  ASSERT_TRUE(install_default_grain());
  canvas* c = Canvas(240, 240, kWhite);
  ASSERT_TRUE(picture_database::new_database(c->depth_db, c, 240, 240, 0, tile_data_depth, true, 0, 0));
  ASSERT_TRUE(picture_database::new_database(c->wet_db, c, 240, 240, 0, tile_data_pixels, true, 0, 0));
  DigitalWet wet;
  // Borrowed from a local, hence cleared at the end of the test.
  c->digital_wet = &wet;
  static std::vector<int> passes;
  passes.clear();
  // The pass table is global; the whole of it is saved here and put back at the end, so later
  // tests get the real methods.
  const EraserPasses saved = eraser_passes;
  eraser_passes.colour = [](VectorBrushMessage*, BrushStateRec*) { passes.push_back(1); };
  eraser_passes.mask = [](VectorBrushMessage*, BrushStateRec*) { passes.push_back(2); };
  eraser_passes.depth = [](VectorBrushMessage*, BrushStateRec*) { passes.push_back(3); };
  eraser_passes.wet_paint = [](VectorBrushMessage*, BrushStateRec*) { passes.push_back(4); };
  tileproc = eraser_tile;
  vectorproc = RecordSpan;
  set_brush_state_opacity(0x8000);
  // Copies the opacity just set. The mask mode must be assigned after this, or the copy would
  // overwrite it.
  state = BSR;
  state.mask_mode = 1;
  // One row of three bytes inside one tile, so each pass that runs logs exactly one number.
  TestPen pen(1, 3, 0, 0, [](int, int) { return 255; });
  eraser_store(pen.get(), Point{5, 5}, nullptr, c, &state);
  EXPECT_EQ(passes, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(vectorproc, RecordSpan) << "the eraser restores the pixel method";
  EXPECT_EQ(impastovectorproc, nullptr);
  EXPECT_EQ(state.depth_amount, 0x8000);
  // The 8-bit amount is the 16.16 one shifted down by 8: 0x8000 >> 8 = 0x80.
  EXPECT_EQ(state.depth_amount_8, 0x80);
  // Into a layer whose transparency is not kept, the colour pass erases the mask bytes instead.
  layer l;
  // The store still gets the same canvas; only this global changes, and with it pass 1 gives way
  // to pass 2.
  main_drawing_picture = &l;
  passes.clear();
  eraser_store(pen.get(), Point{5, 5}, nullptr, c, &state);
  EXPECT_EQ(passes, (std::vector<int>{2, 3, 4}));
  c->digital_wet = nullptr;
  eraser_passes = saved;
  dispose_grain();
}

// --- A tiny tile budget ---

class TinyPoolStoreTest : public StoreTest {
 protected:
  // Hands the tile budget to the fixture's constructor, since the pool is set up before the test
  // body runs.
  TinyPoolStoreTest() : StoreTest(8) {}
};

TEST_F(TinyPoolStoreTest, AStrokeAcrossManyTilesSurvivesEvictionAndReadsBack) {
  // 960 x 960: 16 tiles over a budget of 8, so the dabs' tiles are evicted and read back from swap.
  canvas* c = Canvas(960, 960, kWhite);
  TestPen pen = TestPen::Square(15);
  std::vector<Point> dabs;
  // The dabs run from the top right to the bottom left, 15 pixels apart each way. That equals the
  // pen's width, so neighbours meet at their corners without overlapping. They touch ten of the 16
  // tiles, more than the budget holds.
  for (int i = 0; i < 60; ++i) dabs.push_back(Point{static_cast<SInt16>(10 + i * 15), static_cast<SInt16>(940 - i * 15)});
  for (const Point& p : dabs) pen_store(pen.get(), p, nullptr, c, &state);
  // Reading starts only after the last dab, so tiles painted early have to come back with their
  // pixels. Each dab is probed at nine points: corners, edge middles and centre.
  for (const Point& p : dabs)
    for (int dy = -7; dy <= 7; dy += 7)
      for (int dx = -7; dx <= 7; dx += 7) {
        const int x = p.h + dx, y = p.v + dy;
        ASSERT_EQ(Pixel(c, x, y), Mark(x, y)) << x << "," << y;
      }
  EXPECT_EQ(Pixel(c, 900, 900), kWhite);
}

// --- Directional grain ---

TEST_F(StoreTest, DirectionalGrainRefusesADabLargerThanItsBuffersAndClipsToThePicture) {
  ASSERT_TRUE(install_default_grain());
  canvas* c = Canvas(240, 240, kWhite);
  const SInt16 saved_h = clone_buf_height, saved_w = clone_buf_width;
  // The sizes must be set before the allocation below, which makes buffers to fit them; a 25-pixel
  // pen then exceeds 20 and an 11-pixel one fits.
  clone_buf_height = clone_buf_width = 20;
  ASSERT_TRUE(allocate_brush_buffers());
  TestPen big = TestPen::Square(25);
  dirgrain_store(big.get(), Point{100, 100}, nullptr, c, &state);
  EXPECT_TRUE(Spans().empty());
  // Fatal on purpose: back() on an empty list would be undefined.
  ASSERT_FALSE(walk_test::Alerts().empty());
  EXPECT_EQ(walk_test::Alerts().back(), 24);
  TestPen pen = TestPen::Square(11);
  dirgrain_store(pen.get(), Point{2, 236}, nullptr, c, &state);  // columns 231..241, rows -3..7
  ASSERT_EQ(Spans().size(), 8u);                                  // rows 0..7
  for (const auto& s : Spans()) {
    EXPECT_EQ(s.count, 9);  // columns 231..239
    EXPECT_EQ(s.x, 231);
    EXPECT_EQ(s.mode, 1 | kVbmGrainSupplied);
  }
  // The corners of the clipped dab, then the column just left of it.
  EXPECT_EQ(Pixel(c, 231, 0), Mark(231, 0));
  EXPECT_EQ(Pixel(c, 239, 7), Mark(239, 7));
  EXPECT_EQ(Pixel(c, 230, 0), kWhite);
  clone_buf_height = saved_h;
  clone_buf_width = saved_w;
  dispose_grain();
}

}  // namespace

// --- Real pens through the real methods, written as a picture to look at ---

class RealPenStoreTest : public StoreTest {
 protected:
  void TearDown() override {
    // The test builds a pen cache, which is dropped before the base fixture takes down what it set
    // up.
    dispose_brush();
    StoreTest::TearDown();
  }
};

TEST_F(RealPenStoreTest, RoundDabsOfThreeSizesPaintRoundAndStayInsideTheirPens) {
  ASSERT_TRUE(install_default_grain());
  canvas* c = Canvas(320, 480, kWhite);
  set_brush_state_opacity(65536);
  state = BSR;
  state.mask_mode = 1;
  state.cur_color = 0x00203080;
  set_brush_state_grain(0);
  struct Dab {
    float radius;
    VectorProc method;
    TileProc worker;
    Point point;
  };
  // The dabs lie clear of one another, so the checks for white paper are not disturbed by an
  // earlier dab. The last one is cut by the right and bottom edges.
  const Dab dabs[] = {{4, pen_opacity, regular_tile, {40, 40}},     {16, pen_opacity, regular_tile, {40, 120}},
                      {54, pen_opacity, regular_tile, {100, 240}},  {54, grain_pen_opacity, grain_tile, {235, 240}},
                      {16, grain_pen_opacity, grain_tile, {240, 60}}, {54, pen_opacity, regular_tile, {300, 450}}};
  // Set on the state itself, because that copy of BSR was taken earlier and is what the methods
  // receive.
  state.grain = 65536;
  for (const Dab& d : dabs) {
    bdef = walk_test::RoundBrush(d.radius);
    // Builds from the current bdef, so the definition must be assigned first, and the pen is
    // looked up again after each build.
    ASSERT_EQ(build_brush(nullptr, nullptr), 0);
    pen_header* pen = pen_of(pen_entries()[0]->pens[0]);
    tileproc = d.worker;
    vectorproc = d.method;
    // Only the plain opacity dabs have an exact centre colour; grain changes how much of the
    // colour arrives.
    pen_store(pen, d.point, nullptr, c, &state);
    // The dab's centre takes the colour (full coverage, full opacity); the pen's corner stays paper.
    if (d.method == pen_opacity) {
      EXPECT_EQ(Pixel(c, d.point.h, d.point.v), 0x00203080u) << d.radius;
    }
    Rect r;
    get_pen_rect(pen, d.point, &r);
    if (r.top >= 0 && r.left >= 0) {
      EXPECT_EQ(Pixel(c, r.left, r.top), kWhite) << d.radius;
    }
    if (r.top > 0) {
      EXPECT_EQ(Pixel(c, d.point.h, r.top - 1), kWhite) << "above the pen";
    }
  }
  // The dab cut by the canvas corner painted up to the last row and column.
  EXPECT_NE(Pixel(c, 479, 319), kWhite);
  walk_test::WritePicture(c, fixture::TestOutputPath("store_dabs.png").string());
  dispose_grain();
}

// --- Drop depth pass ---

// A depth raster whose sample at (x, y) is x * 1000 + y.
SInt32 DepthRow(void*, PictureLayerType, SInt16 row, SInt16 x, SInt16 count, UInt32* out) {
  for (int i = 0; i < count; ++i) out[i] = static_cast<UInt32>((x + i) * 1000 + row);
  return 0;
}
// Must agree with DepthRow, so that a depth read alone equals the same one read in a row; note
// that x comes before y here, while DepthRow takes the row first.
SInt32 DepthPixel(void*, PictureLayerType, UInt32* out, SInt16 x, SInt16 y) {
  *out = static_cast<UInt32>(x * 1000 + y);
  return 0;
}

TEST_F(StoreTest, DropDepthSpanDisplacesCoveredPixelsUnlessTheMaskKeepsThem) {
  glbFunc.fdcGetPictureRow = DepthRow;
  glbFunc.fdcGetPicturePixel = DepthPixel;
  bdef.pen_type = kPenHardDrop;  // nearest pixel, weight d << 8 in mode 1
  std::vector<UInt32> out(4), mask(4, 0x00000000);
  // Pixel 2 alone has mask byte 255, so it is the one whose result differs between the two modes.
  mask[2] = 0xFF000000;
  DropContext ctx{};
  ctx.row = 20;
  ctx.row16 = 20 << 16;
  ctx.origin = Point{20, 50};
  ctx.penRect = Rect{0, 0, 1, 4};
  ctx.rowPixels = out.data();
  ctx.maskPixels = mask.data();
  ctx.dispX = 65536;  // w = 65280 moves back 65280 / 65536 pixel: (X - 65280 + 0x8000) >> 16 = x - 1
  ctx.dispY = 0;
  // Pixel 1 is uncovered. Pixel 0, at column 50, has weight 255 << 8 = 65280, so it reads column
  // 49 at row 20: 49 * 1000 + 20 = 49020.
  UInt8 dab[4] = {255, 0, 255, 255};
  struct Case {
    SInt16 mode;
    UInt32 expected[4];
  };
  // Column 50 + i, row 20: a displaced pixel reads column 49 + i; an uncovered one keeps its own depth.
  const Case cases[] = {{1, {49020, 51020, 51020, 52020}},   // every covered pixel moves
                        {3, {49020, 51020, 52020, 52020}}};  // mode 3: mask byte 255 keeps the depth
  for (const Case& k : cases) {
    ctx.maskMode = k.mode;
    drop_depth_spanproc(dab, 4, 0, 0, &ctx);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], k.expected[i]) << "mode " << k.mode << " pixel " << i;
  }
  // The pen type is global and is put back for the tests that follow.
  bdef.pen_type = 0;
}

TEST_F(StoreTest, MaskStoreSkipsATileTheUndoSaveRefuses) {
  canvas* c = Canvas(240, 480, kWhite);
  tileproc = regular_mask_tile;
  // Mask methods get byte destinations: record the span only.
  vectorproc = [](VectorBrushMessage* m, BrushStateRec*) { Spans().push_back(walk_test::Span{m->mode, m->count, m->x, m->y, m->dst, m->mask, m->src, m->depth, m->grain}); };
  static std::vector<int> saved_columns;
  saved_columns.clear();
  // A nonzero result means the tile could not be saved. The store must ask before it changes a
  // tile, as painting one without a saved copy could not be undone.
  glbFunc.save_tile_for_undo = [](IPictureDatabase*, SInt16 column, SInt16, int, int) -> SInt32 {
    saved_columns.push_back(column);
    return column == 1 ? 1 : 0;  // the second tile column cannot be saved
  };
  TestPen pen = TestPen::Square(21);
  pen_mask_store(pen.get(), Point{100, 240}, nullptr, c, &state);  // columns 230..250
  EXPECT_EQ(saved_columns, (std::vector<int>{0, 1}));
  ASSERT_FALSE(Spans().empty());
  for (const auto& s : Spans()) EXPECT_LT(s.x + s.count, 241) << "nothing painted in the refused tile";
  // The refused cell is not even made real, while its neighbour, whose save succeeded, is.
  EXPECT_TRUE(Cell(c->image, 1, 0)->IsConstant());
  EXPECT_FALSE(Cell(c->image, 0, 0)->IsConstant());
}

// --- Clone stores ---

class CloneStoreTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    saved_h_ = clone_buf_height;
    saved_w_ = clone_buf_width;
    // The sizes come before the allocation, which uses them: pens up to 40 pixels fit, and the
    // 41-pixel one below is refused.
    clone_buf_height = clone_buf_width = 40;
    ASSERT_TRUE(allocate_brush_buffers());
    tileproc = regular_clone_tile;
    vectorproc = walk_test::CopySource;
    // At full resaturation the dab takes its pixels from the clone source; below it, the buffer
    // already in clone_buf_org is used.
    bdef.resat = 1.0f;
    // Static so that the captureless callback below can reach it, and therefore reset for each
    // test.
    marker_moves = 0;
    glbFunc.clone_screen_update = [](Point) -> SInt32 {
      ++marker_moves;
      return 0;
    };
  }
  void TearDown() override {
    // Cleared before the source picture is disposed of, so the global does not point at a dead
    // picture.
    clone_source = nullptr;
    clone_delta_h = clone_delta_v = 0;
    clone_buf_org = nullptr;
    clone_buf_height = saved_h_;
    clone_buf_width = saved_w_;
    if (source_ != nullptr) dispose_picture(source_);
    StoreTest::TearDown();
  }
  // A clone source of the size whose pixel (x, y) is Mark(x, y) with mask byte 1, at offset (dh, dv).
  void Source(SInt16 height, SInt16 width, SInt16 dh, SInt16 dv) {
    source_ = make_picture_scrap(height, width, 0);
    // A fatal failure here leaves only this helper, not the test that called it.
    ASSERT_NE(source_, nullptr);
    std::vector<UInt32> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) row[x] = Mark(x, y) | 0x01000000;
      source_->image->pb_put(static_cast<SInt16>(y), 0, width, row.data());
    }
    clone_source = source_;
    clone_delta_h = master_clone_delta_h = dh;
    clone_delta_v = master_clone_delta_v = dv;
  }
  static inline int marker_moves = 0;

 private:
  SInt16 saved_h_ = 0, saved_w_ = 0;
  layer* source_ = nullptr;
};

TEST_F(CloneStoreTest, TheDabTakesTheSourceAtTheCloneOffsetAndItsOwnPixelsOffTheSource) {
  canvas* c = Canvas(240, 240, kWhite);
  Source(100, 100, 10, 5);
  TestPen pen = TestPen::Square(11);
  clone_store(pen.get(), Point{30, 30}, nullptr, c, &state);  // rows and columns 25..35
  // The offset is 10 columns and 5 rows: canvas (25, 25) takes source (35, 30).
  EXPECT_EQ(Pixel(c, 25, 25), Mark(35, 30) | 0x01000000);
  EXPECT_EQ(Pixel(c, 35, 35), Mark(45, 40) | 0x01000000);
  EXPECT_EQ(Pixel(c, 24, 25), kWhite);
  EXPECT_EQ(marker_moves, 1);
  // After the store, clone_rect holds the dab's own half-open rectangle on the canvas, 25..36, not
  // its place in the source.
  EXPECT_EQ(clone_rect.top, 25);
  EXPECT_EQ(clone_rect.right, 36);
  // Rows and columns 85..95 read source rows 90..100 and columns 95..105: beyond row 99 or column 99
  // the dab keeps the canvas's own pixels.
  clone_store(pen.get(), Point{90, 90}, nullptr, c, &state);
  EXPECT_EQ(Pixel(c, 85, 85), Mark(95, 90) | 0x01000000);
  // Canvas (89, 94) maps to (99, 99), the source's last pixel. One column or one row further falls
  // off the source and keeps the paper.
  EXPECT_EQ(Pixel(c, 89, 94), Mark(99, 99) | 0x01000000);
  EXPECT_EQ(Pixel(c, 90, 94), kWhite);
  EXPECT_EQ(Pixel(c, 89, 95), kWhite);
}

TEST_F(CloneStoreTest, ASourceLargerThanTheBrushBuffersIsRefusedWithAlert24) {
  canvas* c = Canvas(240, 240, kWhite);
  Source(100, 100, 0, 0);
  TestPen pen = TestPen::Square(41);
  clone_store(pen.get(), Point{50, 50}, nullptr, c, &state);
  EXPECT_EQ(walk_test::Alerts(), (std::vector<SInt16>{24}));
  EXPECT_TRUE(Spans().empty());
}

TEST_F(CloneStoreTest, RandomLookupOnASourceSmallerThanTheDabKeepsTheOffsetRectangle) {
  canvas* c = Canvas(240, 240, kWhite);
  Source(30, 30, 2, 3);
  state.random_clone_lookup = 1;
  // A 35-pixel pen fits the 40-pixel buffers but not the 30-pixel source, which leaves no room to
  // move the rectangle at random.
  TestPen pen = TestPen::Square(35);
  clone_store(pen.get(), Point{20, 20}, nullptr, c, &state);  // rows and columns 3..37
  EXPECT_EQ(marker_moves, 0) << "random lookup leaves the marker";
  // With an offset of 2 columns and 3 rows, canvas (3, 3) takes source (5, 6), and (27, 26) takes
  // the source's last pixel.
  EXPECT_EQ(Pixel(c, 3, 3), Mark(5, 6) | 0x01000000);
  EXPECT_EQ(Pixel(c, 27, 26), Mark(29, 29) | 0x01000000);
}

TEST_F(CloneStoreTest, BelowFullResaturationTheWellsBufferIsLeftAsItWas) {
  canvas* c = Canvas(240, 240, kWhite);
  Source(100, 100, 0, 0);
  bdef.resat = 0.5f;
  std::vector<UInt32> well(11 * 11, 0x00ABCDEF);
  clone_buf_org = well.data();
  clone_buf_org_width = 11;
  // A sentinel: had the store loaded the clone source, this buffer word would have been
  // overwritten.
  clone_buffers[0][0] = 0x12345678;
  TestPen pen = TestPen::Square(11);
  clone_store(pen.get(), Point{30, 30}, nullptr, c, &state);
  EXPECT_EQ(clone_buf_org, well.data());
  EXPECT_EQ(clone_buffers[0][0], 0x12345678u);
  EXPECT_EQ(Pixel(c, 30, 30), 0x00ABCDEFu);
}

// --- Watercolour ---

TEST_F(StoreTest, WetStoreOnAWatercolourLayerPaintsItsWetRasterWithTheWaterRowBeside) {
  ASSERT_TRUE(install_default_grain());
  water_color_layer w;
  w.width = 240;
  w.height = 240;
  ASSERT_TRUE(picture_database::new_database(w.image, &w, 240, 240, 0, tile_data_pixels, true, 0, 0));
  ASSERT_TRUE(picture_database::new_database(w.second_db, &w, 240, 240, 0, tile_data_water, true, 0, 0));
  ASSERT_TRUE(picture_database::new_database(w.wet_db, &w, 240, 240, 0, tile_data_pixels, true, 0, 0));
  tileproc = grain_wet_tile;
  // Holds the destination and water pointers of each span, which are compared with the tiles' own
  // storage after the store.
  static std::vector<std::pair<UInt32*, UInt32*>> rows;
  rows.clear();
  vectorproc = [](VectorBrushMessage* m, BrushStateRec*) {
    rows.emplace_back(m->dst, m->wet);
    EXPECT_EQ(m->mode, 1 | kVbmGrainSupplied | kVbmWetSupplied);
    EXPECT_EQ(m->mask, m->wet) << "the mask row is the first (water) row";
  };
  bdef.pen_type = kPenGrainWetSubtractive;
  TestPen pen = TestPen::Square(3);
  wet_store(pen.get(), Point{10, 20}, nullptr, &w, &state);
  ASSERT_EQ(rows.size(), 3u);
  ITile* wet_tile = Cell(w.wet_db, 0, 0)->GetTile();
  ITile* water_tile = Cell(w.second_db, 0, 0)->GetTile();
  ASSERT_NE(wet_tile, nullptr);
  ASSERT_NE(water_tile, nullptr);
  // The 3-pixel pen at row 10, column 20 starts at row 9, column 19. Both rasters must be
  // addressed at that same index, or colour and water would drift apart.
  EXPECT_EQ(rows[0].first, wet_tile->GetData() + 9 * 240 + 19);
  EXPECT_EQ(rows[0].second, water_tile->GetData() + 9 * 240 + 19);
  EXPECT_TRUE(wet_tile->GetFlag(kTileDirty));
  EXPECT_TRUE(water_tile->GetFlag(kTileDirty));
  main_drawing_picture = nullptr;
  // The layer is a local whose rasters were attached by hand, so they are disposed of here, while
  // the fixture is still up.
  w.image.dispose();
  w.second_db.dispose();
  w.wet_db.dispose();
  dispose_grain();
}
