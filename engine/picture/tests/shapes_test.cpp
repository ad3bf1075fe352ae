/*
 * Checks how vector shapes turn into friskets, selections and floating layers, working on real
 * engine objects instead of mocks. The conversion tests take one shape through shape_to_frisket
 * and compare flags, curves, polygon and children. The selection tests go on through
 * shape_to_selection, then read the canvas's frisket list and the top byte of its pixels, where
 * the rendered selection shows up. The last tests cover rasterising into separate fill and stroke
 * layers and the shared line buffer. Shapes and friskets are released by hand, so a test that
 * creates one must also dispose of it unless a list has taken it over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/picture/database/row_access.h"
#include "engine/picture/model/shape_creation.h"
#include "engine/picture/selection/frisket_render.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/selection/shape_conversion.h"
#include "engine/picture/selection/shape_rendering.h"
#include "engine/picture/tests/frisket_shapes.h"
#include "engine/picture/tests/model_fixture.h"

namespace {

// Gives each test a fresh canvas, published as canvas::main_buffer, plus helpers that build shapes
// and friskets and inspect the result.
class Shapes : public ModelTest {
 protected:
  // The base fixture comes first and the shape defaults are set before any test can call
  // make_shape.
  void SetUp() override {
    ModelTest::SetUp();
    init_shape_defaults();
    c = MakeCanvas(300, 400);
    ASSERT_NE(c, nullptr);
    canvas::main_buffer = c;
  }

  // Reverse order of SetUp: the canvas goes while the base fixture is still up. Friskets left in
  // its list are not freed by the tests themselves.
  void TearDown() override {
    dispose_picture(c);
    ModelTest::TearDown();
  }

  // Arguments follow Rect order, top and left before bottom and right, while curve and polygon
  // points are stored x first. The caller disposes of the result with dispose_cruiser, unless it
  // has been linked into another shape.
  shape* Rectangle(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right, SInt32 flags = -1) {
    const Rect r{top, left, bottom, right};
    shape* s = make_shape(c, &r, 101, 4, flags);
    s->bounds = r;
    return s;
  }

  // An active frisket in the canvas's list, not rendered.
  frisket* AddBox() {
    frisket* f = frisket_shapes::Box(50, 50, 80, 80);
    frisket_shapes::Append(&c->friskets, f);
    return f;
  }

  // Reads the canvas row by row and stops at the first pixel whose top byte is not 0xFF, the value
  // an unselected pixel holds.
  bool MaskUntouched() {
    std::vector<UInt32> row(static_cast<size_t>(c->width));
    for (SInt16 y = 0; y < c->height; ++y) {
      RIP_pb_get(c->image, y, 0, c->width, row.data());
      for (UInt32 p : row)
        if ((p >> 24) != 0xFF) return false;
    }
    return true;
  }

  // Matches a substring, so a test need not know the whole alert line.
  bool HasAlert(const char* text) const {
    for (const auto& line : alerts)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  canvas* c = nullptr;
};

TEST_F(Shapes, FrisketCarriesTheOutlineAsCurves) {
  shape* s = Rectangle(10, 20, 30, 40);
  frisket* f = shape_to_frisket(s, false);
  ASSERT_NE(f, nullptr);
  // Made stale, then brought up to date by the curve conversion.
  EXPECT_EQ(f->flags, kFrisketFromShape | kFrisketActive | kFrisketSelection | kFrisketNonzero);
  EXPECT_EQ(Text(f->name), Text(s->name));
  EXPECT_EQ(f->shape_kind, 101);
  EXPECT_EQ(f->marker, -1);
  ASSERT_EQ(f->curve_count, 4);
  // The loop runs to 4 inclusive because the array holds one entry more than curve_count: the
  // closing copy of the first point.
  for (int i = 0; i <= 4; ++i)
    EXPECT_EQ(std::memcmp(&f->curve_array()[i], &s->point_array()[i], sizeof(frisket_curve_point)), 0) << i;
  EXPECT_EQ(std::memcmp(&f->curve_array()[4], &f->curve_array()[0], sizeof(frisket_curve_point)), 0);
  // A rectangle's edges are straight, so its anchors are the polygon: (20, 10), (20, 30), (40, 30),
  // (40, 10) in 16.16, closed by the first again; no children.
  ASSERT_EQ(f->point_count, 4);
  const Fixed expected[5][2] = {{20 << 16, 10 << 16}, {20 << 16, 30 << 16}, {40 << 16, 30 << 16},
                                {40 << 16, 10 << 16}, {20 << 16, 10 << 16}};
  for (int i = 0; i <= 4; ++i) {
    EXPECT_EQ(f->point_array()[i].x, expected[i][0]) << i;
    EXPECT_EQ(f->point_array()[i].y, expected[i][1]) << i;
  }
  // Bounds are 16.16 as well: index 0 is the left edge, 20, and index 3 the bottom edge, 30.
  EXPECT_EQ(f->bounds[0], 20 << 16);
  EXPECT_EQ(f->bounds[3], 30 << 16);
  EXPECT_TRUE(emptyqueue(&f->children));
  // The frisket holds its own copy of the outline, so it and the shape are released separately.
  freefrisket(f);
  dispose_cruiser(s);
}

TEST_F(Shapes, OnlyStraightEdgedRectanglesAreFlattened) {
  // A rectangle with one control point moved off its edge, and the same outline as a generic or oval shape,
  // keep the empty polygon of an outline that is not flattened.
  const struct {
    SInt16 kind;
    bool bend;
    SInt16 points;
  } cases[] = {{kShapeRectangle, false, 4}, {kShapeRectangle, true, 0}, {kShapeGeneric, false, 0},
               {kShapeOval, false, 0}};
  for (const auto& k : cases) {
    // A new shape for each case, since the bend and the changed type would otherwise carry over to
    // the next one.
    shape* s = Rectangle(10, 20, 30, 40);
    s->shape_type = k.kind;
    if (k.bend) s->point_array()[2].out[1] += 5 << 16;  // the edge from (40, 30) to (40, 10) bows
    frisket* f = shape_to_frisket(s, false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->point_count, k.points) << k.kind << " " << k.bend;
    freefrisket(f);
    dispose_cruiser(s);
  }
}

TEST_F(Shapes, EvenOddShapesGiveEvenOddFriskets) {
  // The same rectangle with the default flags of -1 yields kFrisketNonzero in the first test;
  // passing 0x8 is the only difference here.
  shape* s = Rectangle(10, 20, 30, 40, 0x8);
  frisket* f = shape_to_frisket(s, false);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->flags & kFrisketNonzero, 0);
  freefrisket(f);
  dispose_cruiser(s);
}

TEST_F(Shapes, StrokesGiveNoFrisket) {
  shape* s = Rectangle(10, 20, 30, 40);
  // Asking for the stroke returns null even for a valid shape, so only the shape is left to
  // dispose of.
  EXPECT_EQ(shape_to_frisket(s, true), nullptr);
  EXPECT_EQ(shape_to_frisket(nullptr, false), nullptr);
  dispose_cruiser(s);
}

TEST_F(Shapes, SubPathsBecomeChildren) {
  shape* s = Rectangle(10, 20, 100, 200);
  shape* hole = Rectangle(30, 40, 50, 60);
  auto* part = new shape_subpath(hole);
  // Inserting after the last link appends to the queue. From here on the outer shape owns the
  // hole, and disposing of the hole separately would free it twice.
  insqueue(s->owned.prev, &part->link);
  frisket* f = shape_to_frisket(s, false);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(countqueue(&f->children), 1);
  frisket* child = frisket_of(f->children.next);
  EXPECT_EQ(Text(child->name), Text(hole->name));
  EXPECT_EQ(child->curve_count, 4);
  freefrisket(f);
  dispose_cruiser(s);  // disposes the sub-path with it
}

TEST_F(Shapes, ReplacingSelectionAddsTheShapesFrisket) {
  frisket* old = AddBox();
  shape* s = Rectangle(10, 20, 30, 40);
  ASSERT_TRUE(shape_to_selection(c, s, 0, true, false));
  ASSERT_EQ(countqueue(&c->friskets), 1) << "mode 0 removed the previous frisket";
  EXPECT_NE(frisket_of(c->friskets.next), old);
  EXPECT_TRUE(frisket_of(c->friskets.next)->flags & kFrisketFromShape);
  EXPECT_EQ(c->selection_active, 1);
  EXPECT_EQ(c->has_rect_selection, 0);
  EXPECT_EQ(c->frisket_flag1, 1) << "the friskets were rendered";
  // The rectangle's frisket is its polygon: the rendered selection holds rows 10-29, columns 20-39 only.
  std::vector<UInt32> row(static_cast<size_t>(c->width));
  int selected = 0;
  for (SInt16 y = 0; y < c->height; ++y) {
    RIP_pb_get(c->image, y, 0, c->width, row.data());
    for (int x = 0; x < c->width; ++x) {
      const bool inside = y >= 10 && y < 30 && x >= 20 && x < 40;
      // The mask byte is inverted: 0 means fully selected and 255 not selected. Row 30 and column
      // 40 are already outside.
      ASSERT_EQ(row[x] >> 24, inside ? 0u : 255u) << y << "," << x;
      selected += inside;
    }
  }
  EXPECT_EQ(selected, 20 * 20);
  dispose_cruiser(s);
}

TEST_F(Shapes, SubtractingFromAMaskSelectionLeavesTheFrisketList) {
  // Both fields are preset by hand. With has_rect_selection starting at 1, the 0 expected below
  // proves that the call cleared it.
  c->selection_in_mask = 1;
  c->has_rect_selection = 1;
  shape* s = Rectangle(10, 20, 30, 40);
  ASSERT_TRUE(shape_to_selection(c, s, 2, false, false));
  EXPECT_TRUE(emptyqueue(&c->friskets));
  EXPECT_EQ(c->selection_in_mask, 1);
  EXPECT_EQ(c->selection_active, 1);
  EXPECT_EQ(c->has_rect_selection, 0);
  // Nothing was selected beforehand, so subtracting the rectangle has to leave each mask byte at
  // 0xFF.
  EXPECT_TRUE(MaskUntouched());
  dispose_cruiser(s);
}

TEST_F(Shapes, AddingKeepsEarlierFriskets) {
  AddBox();
  shape* s = Rectangle(10, 20, 30, 40);
  ASSERT_TRUE(shape_to_selection(c, s, 1, false, false));
  EXPECT_EQ(countqueue(&c->friskets), 2);
  // The new frisket is appended, so it is found through prev, at the tail. Mode 1 must not mark it
  // as subtracting.
  EXPECT_EQ(frisket_of(c->friskets.prev)->flags & kFrisketSubtract, 0);
  dispose_cruiser(s);
  // A null canvas is refused, and the shape created inside the call still belongs to the test.
  // Reusing s is fine because the earlier shape has just been disposed of.
  EXPECT_FALSE(shape_to_selection(nullptr, s = Rectangle(0, 0, 1, 1), 0, false, false));
  dispose_cruiser(s);
}

TEST_F(Shapes, ShapesWithoutFillOrStrokeOrWithOnePointDoNotRasterise) {
  // Non-null markers that are never dereferenced: they show that the call sets both outputs to
  // null even when it fails.
  layer* fill = reinterpret_cast<layer*>(1);
  layer* stroke = reinterpret_cast<layer*>(1);
  shape* bare = Rectangle(10, 20, 30, 40, 0);
  bare->attributes = 0;
  EXPECT_FALSE(rasterize_shape_into_floaters(bare, &fill, &stroke));
  EXPECT_EQ(fill, nullptr);
  EXPECT_EQ(stroke, nullptr);

  shape* thin = Rectangle(10, 20, 30, 40, kShapeStroked);
  thin->attributes = kShapeStroked;
  // Element 2 of stroke is the width. The stroke bit alone is not enough, so with no fill either
  // there is nothing to draw.
  thin->stroke[2] = 0;
  EXPECT_FALSE(rasterize_shape_into_floaters(thin, &fill, &stroke)) << "a stroke of width 0 does not exist";

  shape* one = Rectangle(10, 20, 30, 40);
  // A return of 0 means success here. The outline shrinks to a single point, which encloses no
  // area.
  ASSERT_EQ(allocate_shape_points(one, 1), 0);
  EXPECT_FALSE(rasterize_shape_into_floaters(one, &fill, &stroke));
  for (shape* s : {bare, thin, one}) dispose_cruiser(s);
}

TEST_F(Shapes, FillAndStrokeBecomeTwoFloatingLayers) {
  // The composite mode travels in the flags from bit 20 up: 13 << 20 comes back as composite_mode
  // 13 on the fill layer, while the stroke layer stays at 0.
  shape* s = Rectangle(10, 20, 60, 300, static_cast<SInt32>(kShapeFilled | kShapeStroked | (13u << 20)));
  s->fill_colour = 0x00336699;
  // The top bytes of the two colours differ, 0x00 and 0x7F, yet both layers are expected to hold
  // 0xFF there: only the low 24 bits of a colour reach the pixels.
  s->stroke_colour = 0x7F102030;
  s->fill_opacity = 0x8000;
  s->stroke_opacity = 0x4000;
  layer* fill = nullptr;
  layer* stroke = nullptr;
  ASSERT_TRUE(rasterize_shape_into_floaters(s, &fill, &stroke));
  ASSERT_NE(fill, nullptr);
  ASSERT_NE(stroke, nullptr);

  EXPECT_EQ(fill->bounds.top, 10);
  EXPECT_EQ(fill->bounds.right, 300);
  EXPECT_EQ(fill->composite_mode, 13);
  EXPECT_EQ(stroke->composite_mode, 0);
  EXPECT_EQ(fill->opacity, 0x8000);
  EXPECT_EQ(stroke->opacity, 0x4000);
  EXPECT_EQ(Text(fill->name), Text(s->name));
  EXPECT_EQ(fill->masked, 1);
  EXPECT_EQ(fill->selected, 0);
  Rect local = fill->bounds;
  // Subtracting the layer's offset moves the bounds from canvas to layer coordinates, which
  // marquee_rect and the pixel reads below use.
  OffsetRect(&local, static_cast<SInt16>(-fill->offset_h), static_cast<SInt16>(-fill->offset_v));
  EXPECT_EQ(fill->marquee_rect.top, local.top);
  EXPECT_EQ(fill->marquee_rect.left, local.left);
  EXPECT_EQ(fill->marquee_rect.bottom, local.bottom);

  // Every pixel under the shape's bounds takes the colour with mask byte 255.
  const SInt16 count = static_cast<SInt16>(local.right - local.left);
  std::vector<UInt32> row(static_cast<size_t>(count));
  // Samples the first and last rows only; bottom is exclusive, hence the - 1.
  for (SInt16 y : {local.top, static_cast<SInt16>(local.bottom - 1)}) {
    RIP_pb_get(fill->image, y, local.left, count, row.data());
    for (UInt32 p : row) ASSERT_EQ(p, 0xFF336699u);
    RIP_pb_get(stroke->image, y, local.left, count, row.data());
    for (UInt32 p : row) ASSERT_EQ(p, 0xFF102030u);
  }

  // Only the fill gets a frisket, in line with shape_to_frisket giving none for strokes. The
  // stroke layer is still delivered and the call succeeds, but the alert checked below is raised
  // on the way.
  EXPECT_EQ(countqueue(&fill->friskets), 1);
  EXPECT_TRUE(emptyqueue(&stroke->friskets));
  EXPECT_TRUE(HasAlert("ShapeRen: Can't allocate frisket for converted shape's floater"));
  EXPECT_FALSE(HasAlert("ShapeRen: Can't allocate picture"));
  // The caller owns both layers, and disposing of the shape does not release them.
  dispose_picture(fill);
  dispose_picture(stroke);
  dispose_cruiser(s);
}

TEST_F(Shapes, LineBufferComesFromTheApplicationOnce) {
  // The buffer pointer is global and may survive from earlier use, so it is cleared to force a
  // real allocation.
  sr_linebuf = nullptr;
  ASSERT_TRUE(init_render_shape());
  void* first = sr_linebuf;
  EXPECT_TRUE(init_render_shape());
  EXPECT_EQ(sr_linebuf, first);
  sr_linebuf = nullptr;  // the fixture's allocator frees the block
  // Failure can only be seen with the pointer cleared as well, because an existing buffer is kept
  // without a new request.
  dozovAllocateMemoryFromApp = nullptr;
  EXPECT_FALSE(init_render_shape());
}

}  // namespace
