// Scan conversion of friskets into the selection mask, merging and feathering.
#include <string>
#include <vector>

#include "engine/picture/selection/frisket_render.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/selection/selection_antialias.h"
#include "engine/picture/tests/frisket_shapes.h"
#include "engine/picture/tests/model_fixture.h"

using namespace frisket_shapes;

namespace {

// Renders friskets into the mask byte of a canvas 40 rows high and 48 columns wide and reads the
// bytes back. A mask of 255 is unselected and 0 fully selected. The canvas starts unselected, and
// tests that render repeatedly refill the mask, since rendering adds to what is there.
class FrisketScan : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The setting is returned by reference and outlives a test, so it is put back both before and
    // after each one.
    getSelectionAntiAlias() = true;
    c = MakeCanvas(40, 48, 0xFF334455);  // nothing selected
    ASSERT_NE(c, nullptr);
  }
  void TearDown() override {
    getSelectionAntiAlias() = true;
    for (frisket* f : made) freefrisket(f);
    dispose_picture(c);
    ModelTest::TearDown();
  }

  // Hands the frisket to TearDown for freeing and returns it, so it can wrap a shape inside a
  // call. Children must not be kept as well: they are freed with their parent and would be freed
  // twice.
  frisket* Keep(frisket* f) {
    made.push_back(f);
    return f;
  }

  static UInt32 Mask(picture* p, int y, int x) {
    return p->image->GetPixel(static_cast<SInt16>(y), static_cast<SInt16>(x)) >> 24;
  }
  // Writes the same colour the canvas was made with, so only the mask changes. One row buffer
  // serves each row.
  static void FillMask(picture* p, UInt32 mask) {
    std::vector<UInt32> row(static_cast<size_t>(p->width), (mask << 24) | 0x334455);
    for (int y = 0; y < p->height; ++y) p->image->pb_put(static_cast<SInt16>(y), 0, p->width, row.data());
  }
  // The mask bytes of a row, from x0 to x1 - 1.
  static std::vector<UInt32> Row(picture* p, int y, int x0, int x1) {
    std::vector<UInt32> out;
    for (int x = x0; x < x1; ++x) out.push_back(Mask(p, y, x));
    return out;
  }
  // Count of pixels whose mask byte differs from `mask`.
  static int CountNot(picture* p, UInt32 mask) {
    int n = 0;
    for (int y = 0; y < p->height; ++y)
      for (int x = 0; x < p->width; ++x) n += Mask(p, y, x) != mask;
    return n;
  }

  canvas* c = nullptr;
  std::vector<frisket*> made;
};

}  // namespace

TEST_F(FrisketScan, WholePixelRectangleSelectsExactlyItsPixels) {
  for (bool aa : {true, false}) {
    getSelectionAntiAlias() = aa;
    FillMask(c, 255);
    Rect out;
    // Box takes left, top, right, bottom, while the returned rectangle is checked as top, left,
    // bottom, right. Right and bottom are exclusive: columns 5 to 14 and rows 3 to 8 give 60
    // pixels.
    ASSERT_TRUE(render_frisket(c, Keep(Box(5, 3, 15, 9)), false, &out));
    ExpectRect(out, 3, 5, 9, 15);
    EXPECT_EQ(CountNot(c, 255), 10 * 6) << aa;
    EXPECT_EQ(Mask(c, 3, 5), 0u);
    EXPECT_EQ(Mask(c, 8, 14), 0u);
    EXPECT_EQ(c->image->GetPixel(4, 6) & 0xFFFFFFu, 0x334455u);  // colour kept
  }
}

TEST_F(FrisketScan, PartialCoverageWithAndWithoutAntiAliasing) {
  // A pixel is sampled on a 4 by 4 grid, and n covered samples give a mask of 255 - 16 n. A side
  // at x + 0.5 leaves 2 of 4 columns, 8 samples and 127. A corner at + 0.25 leaves 3 by 3, 9
  // samples and 111. Without antialiasing more than half the samples are needed, so 8 stays
  // unselected and 9 is selected.
  struct Case {
    bool aa;
    UInt32 half_column;   // left side at x + 0.5: 8 of 16 samples
    UInt32 corner;        // left and top sides at + 0.25: 9 of 16 samples
  } cases[] = {
      {true, 127, 111},   // e = 255 - 128; e = 255 - 144
      {false, 255, 0},    // 8 samples leave the pixel, 9 select it
  };
  for (const Case& k : cases) {
    getSelectionAntiAlias() = k.aa;
    FillMask(c, 255);
    Rect out;
    render_frisket(c, Keep(Box(4.5, 2, 10, 6)), false, &out);
    EXPECT_EQ(Mask(c, 3, 4), k.half_column) << k.aa;
    EXPECT_EQ(Mask(c, 3, 5), 0u);
    EXPECT_EQ(Mask(c, 3, 3), 255u);
    ExpectRect(out, 2, 4, 6, 10);  // a pixel whose mask stays counts as written

    FillMask(c, 255);
    render_frisket(c, Keep(Box(20.25, 10.25, 30, 20)), false, &out);
    EXPECT_EQ(Mask(c, 10, 20), k.corner) << k.aa;
    // Below the corner only the left side cuts the pixel, leaving 3 of 4 sample columns over 4
    // rows. Twelve is past the half, so it is fully selected without antialiasing.
    EXPECT_EQ(Mask(c, 11, 20), k.aa ? 63u : 0u);  // 12 samples: e = 255 - 192
    EXPECT_EQ(Mask(c, 11, 21), 0u);
  }
}

TEST_F(FrisketScan, SubtractRemovesTheAreaFromTheSelection) {
  // Starts with everything selected, since subtracting from an unselected canvas would show
  // nothing.
  FillMask(c, 0);
  Rect out;
  render_frisket(c, Keep(Box(10, 10, 20.5, 20, kFrisketActive | kFrisketSubtract)), false, &out);
  EXPECT_EQ(Mask(c, 15, 15), 255u);
  // Half coverage renders as 127, and the selected amount 255 is scaled by it: (255 * 127 + 127) /
  // 255 is 127, and 255 - 127 leaves a mask of 128.
  EXPECT_EQ(Mask(c, 15, 20), 255u - (255u * 127 + 127) / 255);  // half covered: 128
  EXPECT_EQ(Mask(c, 15, 21), 0u);
  EXPECT_EQ(Mask(c, 9, 15), 0u);
}

TEST_F(FrisketScan, NestedSquaresByFillRule) {
  for (bool nonzero : {false, true}) {
    FillMask(c, 255);
    // The rule is taken from the outer frisket; the child has no nonzero flag in either round.
    // Inside both squares the winding is 2, which is even and so a hole under one rule, but not
    // zero and so selected under the other.
    frisket* outer = Keep(Box(4, 4, 24, 24, nonzero ? (kFrisketActive | kFrisketNonzero) : kFrisketActive));
    AddChild(outer, Box(10, 10, 16, 16));  // same orientation as its parent
    render_frisket(c, outer, false, nullptr);
    EXPECT_EQ(Mask(c, 5, 5), 0u);
    EXPECT_EQ(Mask(c, 12, 12), nonzero ? 0u : 255u) << nonzero;
    EXPECT_EQ(Mask(c, 24, 24), 255u);
  }
  // A hole running the other way is a hole under both rules.
  FillMask(c, 255);
  frisket* outer = Keep(Box(4, 4, 24, 24, kFrisketActive | kFrisketNonzero));
  AddChild(outer, Box(10, 10, 16, 16));
  // Orienting the parent turns the child the opposite way, so the windings cancel to 0 inside it.
  orient_frisket(outer, 0);
  render_frisket(c, outer, false, nullptr);
  EXPECT_EQ(Mask(c, 12, 12), 255u);
  EXPECT_EQ(Mask(c, 9, 12), 0u);
}

TEST_F(FrisketScan, FrisketOutsideThePictureIsClippedAtZero) {
  FillMask(c, 255);
  Rect out;
  ASSERT_TRUE(render_frisket(c, Keep(Box(-10, -6.5, 5, 4)), false, &out));
  ExpectRect(out, 0, 0, 4, 5);
  // Only rows 0 to 3 and columns 0 to 4 fall on the picture, 4 * 5 = 20 pixels.
  EXPECT_EQ(CountNot(c, 255), 20);

  ASSERT_TRUE(render_frisket(c, Keep(Box(40, 30, 70, 90)), false, &out));
  ExpectRect(out, 30, 40, 40, 48);
}

TEST_F(FrisketScan, NothingWrittenReportsAnEmptyRectangle) {
  Rect out;
  // Renders something first so that out holds a real rectangle, and the zeros checked next must
  // have been written by the failing call.
  ASSERT_TRUE(render_frisket(c, Keep(Box(1, 1, 3, 3)), false, &out));
  EXPECT_FALSE(render_frisket(c, Keep(Box(100, 100, 120, 120)), false, &out));
  ExpectRect(out, 0, 0, 0, 0);
  // The strip is 0.15 pixel wide and the samples are a quarter apart, so it can lie inside the
  // picture and still cover no sample.
  EXPECT_FALSE(render_frisket(c, Keep(Box(10.3, 10, 10.45, 20)), false, &out));  // between samples
  ExpectRect(out, 0, 0, 0, 0);
}

TEST_F(FrisketScan, SlantedSidesRunBothWays) {
  // Two right triangles, mirror images: one hypotenuse runs right and down, the other left and down.
  FillMask(c, 255);
  render_frisket(c, Keep(Polygon({{0, 0}, {20, 20}, {0, 20}})), false, nullptr);
  const std::vector<UInt32> right_down = Row(c, 10, 0, 20);
  FillMask(c, 255);
  render_frisket(c, Keep(Polygon({{20, 0}, {20, 20}, {0, 20}})), false, nullptr);
  std::vector<UInt32> left_down = Row(c, 10, 0, 20);
  // In row 10 both slanted sides cross near column 10. Columns 8 and 11 are clear of the crossing,
  // so they must be fully in or out.
  EXPECT_EQ(left_down[19], 0u);
  EXPECT_EQ(left_down[11], 0u);
  EXPECT_EQ(left_down[8], 255u);
  EXPECT_EQ(right_down[0], 0u);
  EXPECT_EQ(right_down[8], 0u);
  EXPECT_EQ(right_down[11], 255u);
  // Each row holds the same amount of selection in both.
  int a = 0, b = 0;
  for (int x = 0; x < 20; ++x) {
    // Sums the selected amount, 255 per full pixel. About 10 pixels are expected in the row, with
    // one pixel of difference allowed between the triangles and two from the ideal.
    a += 255 - static_cast<int>(right_down[x]);
    b += 255 - static_cast<int>(left_down[x]);
  }
  EXPECT_NEAR(a, b, 255);
  EXPECT_NEAR(a, 255 * 10, 2 * 255);
}

TEST_F(FrisketScan, RectangleShapesFillTheirLastPartialRow) {
  // The rectangle kind fills its interior per pixel row; a bottom side half way down a pixel still
  // gives that row's interior half coverage.
  FillMask(c, 255);
  frisket* shape = Keep(Box(4, 4, 12, 10.5));
  // Box does not set the kind, so it is set by hand to reach the rectangle fill instead of the
  // general polygon one.
  shape->shape_kind = 101;
  Rect out;
  render_frisket(c, shape, false, &out);
  ExpectRect(out, 4, 4, 11, 12);
  EXPECT_EQ(Row(c, 5, 4, 12), std::vector<UInt32>(8, 0));
  EXPECT_EQ(Row(c, 10, 4, 12), std::vector<UInt32>(8, 127));

  FillMask(c, 255);
  // The same at the other end: the top side at 2.5 leaves row 2 half covered, 8 of 16 samples, and
  // row 3 full.
  frisket* top_half = Keep(Box(4, 2.5, 12, 6));
  top_half->shape_kind = 101;
  render_frisket(c, top_half, false, nullptr);
  EXPECT_EQ(Row(c, 2, 4, 12), std::vector<UInt32>(8, 127));
  EXPECT_EQ(Row(c, 3, 4, 12), std::vector<UInt32>(8, 0));
}

TEST_F(FrisketScan, MergeAddsOrSubtractsTheSourceMask) {
  picture_database src;
  ASSERT_TRUE(picture_database::new_database(src, c, 4, 1, 0xFF000000, tile_data_pixels, true, 0, 0));
  // Adding gives m - m * (255 - s) / 255 and subtracting gives m + (255 - m) * (255 - s) / 255,
  // both with integer division. A source of 0 thus selects or deselects fully, and 255 leaves the
  // mask as it was.
  struct Case {
    UInt32 s, m;
    bool subtract;
    UInt32 expected;
  } cases[] = {
      {0, 200, false, 0},     {0, 20, true, 255},      {255, 77, false, 77},     {255, 77, true, 77},
      {100, 200, false, 79},  // 200 - 200 * 155 / 255
      {100, 20, true, 162},   // 20 + 235 * 155 / 255
  };
  frisket f;
  for (const Case& k : cases) {
    f.flags = k.subtract ? kFrisketSubtract : 0;
    // The two colours differ so that the result shows only the mask byte being merged and the
    // destination colour kept.
    UInt32 s = (k.s << 24) | 0x010203, m = (k.m << 24) | 0x0A0B0C;
    src->pb_put(0, 2, 1, &s);
    c->image->pb_put(0, 2, 1, &m);
    Rect r{0, 2, 1, 3};
    merge_friskets(src, c->image, &r, &f);
    EXPECT_EQ(c->image->GetPixel(0, 2), (k.expected << 24) | 0x0A0B0C) << k.s << " " << k.m << " " << k.subtract;
  }
  src.dispose();
}

TEST_F(FrisketScan, FeatherPassesAndWidths) {
  // A selection filling the columns left of 20 over the whole height.
  FillMask(c, 255);
  Rect r;
  render_frisket(c, Keep(Box(0, 0, 20, 40)), false, &r);
  ExpectRect(r, 0, 0, 40, 20);
  // The rectangle grows by R plus half a window for each pass, here 2 + 2, which moves the right
  // side from 20 to 24.
  feather_frisket_rendering(&r, Fx(2.5), c, false, false);  // R = 2: one pass, window 5
  ExpectRect(r, 0, 0, 40, 24);
  // Each mask is the mean of 5 columns. Column 18 averages 16 to 20, of which one is unselected,
  // giving 255 / 5 = 51; each further column adds 51 until column 22 sees only unselected pixels.
  const std::vector<UInt32> ramp{0, 0, 51, 102, 153, 204, 255, 255};
  // Rows 0 and 39 match the middle row only if the blur repeats edge pixels instead of reading
  // beyond the picture.
  for (int y : {0, 20, 39}) EXPECT_EQ(Row(c, y, 16, 24), ramp) << y;  // no darkening at the border
  EXPECT_EQ(Mask(c, 0, 0), 0u);

  Rect small{10, 10, 20, 20};
  feather_frisket_rendering(&small, Fx(10), c, false, false);  // R = 10: two passes of window 15
  ExpectRect(small, 0, 0, 40, 44);                             // grown by 10 + 7 + 7, clipped
}

TEST_F(FrisketScan, FeatherBelowOnePixelChangesNothing) {
  FillMask(c, 255);
  Rect r;
  // The left side at 5.5 leaves a half covered column, so a blur that did run would show up in the
  // row.
  render_frisket(c, Keep(Box(5.5, 5, 15, 15)), false, &r);
  const std::vector<UInt32> before = Row(c, 8, 0, 20);
  feather_frisket_rendering(&r, Fx(0.75), c, false, false);
  EXPECT_EQ(Row(c, 8, 0, 20), before);
  ExpectRect(r, 5, 5, 15, 15);
}

TEST_F(FrisketScan, CanvasFeatherGoesThroughAScratchPlaneAndMatchesALayer) {
  layer* l = make_picture_scrap(40, 48, 0xFF334455);
  ASSERT_NE(l, nullptr);
  frisket* f = Keep(Box(10, 8, 30, 28));
  f->feather = Fx(4);
  Rect on_canvas, on_layer;
  ASSERT_TRUE(render_frisket_and_feather(c, f, &on_canvas));
  ASSERT_TRUE(render_frisket_and_feather(l, f, &on_layer));
  ExpectRect(on_canvas, 0, 2, 36, 38);  // grown by 4 + 2 + 2
  ExpectRect(on_layer, 0, 2, 36, 38);
  // The chosen rows lie in the blurred top and bottom margins and in the interior, where the two
  // routes could differ.
  for (int y : {6, 8, 12, 18, 29}) EXPECT_EQ(Row(c, y, 0, 48), Row(l, y, 0, 48)) << y;
  EXPECT_EQ(Mask(c, 18, 20), 0u);
  EXPECT_GT(Mask(c, 18, 10), 0u);
  EXPECT_LT(Mask(c, 18, 10), 255u);
  // The scratch plane has to be released again once the rendering is done.
  EXPECT_FALSE(frisket_scratch_plane().valid());

  // Subtracting a feathered frisket from a selected canvas.
  FillMask(c, 0);
  f->flags |= kFrisketSubtract;
  render_frisket_and_feather(c, f, &on_canvas);
  EXPECT_EQ(Mask(c, 18, 20), 255u);
  EXPECT_EQ(Mask(c, 18, 0), 0u);
  EXPECT_EQ(f->flags & kFrisketSubtract, kFrisketSubtract);  // restored
  dispose_picture(l);
}

TEST_F(FrisketScan, ClampedRunsRepeatTheEdgePixels) {
  for (int x = 0; x < 48; ++x) {
    UInt32 v = static_cast<UInt32>(x);
    c->image->pb_put(0, static_cast<SInt16>(x), 1, &v);
    // Row 0 holds the column number and row 39 the column number plus 100, so a value read back
    // tells which row and column it came from.
    c->image->pb_put(39, static_cast<SInt16>(x), 1, &(v += 100));
  }
  std::vector<UInt32> run(8);
  xpb_get(c, false, -3, -2, 6, run.data());  // row 0, columns -2 to 3
  EXPECT_EQ(std::vector<UInt32>(run.begin(), run.begin() + 6), (std::vector<UInt32>{0, 0, 0, 1, 2, 3}));
  xpb_get(c, false, 50, 45, 5, run.data());  // row 39, columns 45 to 49
  // Row 50 is clamped to 39 and columns 48 and 49 to 47, so 147 repeats.
  EXPECT_EQ(std::vector<UInt32>(run.begin(), run.begin() + 5), (std::vector<UInt32>{145, 146, 147, 147, 147}));
  xpb_get(c, false, 0, 60, 3, run.data());  // wholly right of the picture
  EXPECT_EQ(std::vector<UInt32>(run.begin(), run.begin() + 3), (std::vector<UInt32>{47, 47, 47}));
  xpb_get_column(c, false, 2, 38, 4, run.data());  // column 2, rows 38 to 41
  // Entry 1 is row 39 and entry 3 is row 41, clamped back to 39. Row 38 was not filled with known
  // values, so entry 0 is not compared.
  EXPECT_EQ(run[1], 102u);
  EXPECT_EQ(run[3], 102u);

  std::vector<UInt32> ones(10, 0xFFFFFFFF);
  // Writing clips where reading clamps: repeating edge pixels on a write would overwrite the
  // border.
  xpb_put(c, false, -1, 0, 10, ones.data());  // outside: nothing written
  xpb_put(c, false, 0, -5, 10, ones.data());  // clipped to columns 0 to 4
  EXPECT_EQ(c->image->GetPixel(0, 4), 0xFFFFFFFFu);
  EXPECT_EQ(c->image->GetPixel(0, 5), 5u);
}
