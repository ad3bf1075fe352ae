/*
 * Runs the selection code against a canvas 120 rows high and 200 columns wide, painted so that a
 * changed colour or mask byte shows up. The fixture makes that canvas the main buffer, and its
 * helpers bring it into a state: a rectangle set by hand, a rendered frisket, or a floater. Each
 * test then queries, inverts, feathers, clears or removes the selection and compares flags,
 * rectangles and pixels. The top byte of a canvas pixel is its mask byte, 0 where selected and 255
 * where not, and the low 24 bits are its colour.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine/foundation/panels/recording_hooks.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_fill.h"
#include "engine/picture/model/shape_creation.h"
#include "engine/picture/selection/frisket_render.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/selection/selection_state.h"
#include "engine/picture/tests/frisket_shapes.h"
#include "engine/picture/tests/view_fixture.h"

namespace {

bool Same(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

class Selection : public ViewTest {
 protected:
  // The base set-up has to run first. The canvas becomes canvas::main_buffer because
  // invert_selection and rt_corner_display_kind take no canvas and work on that one.
  void SetUp() override {
    ViewTest::SetUp();
    init_shape_defaults();
    c = MakeCanvas(120, 200);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(make_edit_window(c, false, nullptr));
    canvas::main_buffer = c;
    Paint();
  }

  // Pixels whose colour and mask byte differ everywhere.
  static UInt32 Pixel(int y, int x) { return static_cast<UInt32>((x * 3 + y * 5) & 0xFF) << 24 | Pattern(y, x) >> 8; }

  void Paint() {
    std::vector<UInt32> row(static_cast<size_t>(c->width));
    for (SInt16 y = 0; y < c->height; ++y) {
      // Every mask byte is painted too, so a test that expects Pixel(y, x) also proves the mask
      // was left alone. At row 15, column 15 the byte is 45 + 75 = 120.
      for (int x = 0; x < c->width; ++x) row[x] = Pixel(y, x);
      RIP_pb_put(c->image, y, 0, c->width, row.data());
    }
  }

  // Takes a picture, so it reads the canvas and a floater alike. For a floater the coordinates are
  // its own, so callers subtract offset_v and offset_h first.
  UInt32 At(picture* p, int y, int x) { return p->image->GetPixel(static_cast<SInt16>(y), static_cast<SInt16>(x)); }

  // An opaque floater over `area`, made the canvas's current one; null when it cannot be made.
  layer* AddFloater(Rect area) {
    layer* f = make_floating_picture(c, &area, 0xFF000000u);
    if (f == nullptr) return nullptr;
    f->bounds = area;
    // Inserting after children.prev puts the floater at the end of the canvas's list. It is linked
    // there before it is made the current one.
    insqueue(c->children.prev, &f->link);
    set_floating_picture(c, f);
    return f;
  }

  // An active rectangle selection.
  void SelectRect(const Rect& r) {
    // Sets only the fields. No frisket is made and no mask is rendered, so the mask bytes stay as
    // Paint left them, unlike after make_new_rect_selection.
    c->selection_active = 1;
    c->has_rect_selection = 1;
    c->selection_rect = r;
  }

  // A rendered frisket selection over the box.
  void RenderBox(double left, double top, double right, double bottom) {
    // Box takes left before top, while Rect holds top before left: RenderBox(10, 20, 30, 40)
    // covers the Rect {20, 10, 40, 30}.
    frisket* f = frisket_shapes::Box(left, top, right, bottom);
    frisket_shapes::Append(&c->friskets, f);
    change_friskets(c);
    c->selection_active = 1;
  }

  canvas* c = nullptr;
};

TEST_F(Selection, QueriesWithoutAndWithASelection) {
  bool rect = true;
  // The out flag starts true, so this shows that it is written even when the answer is no.
  EXPECT_FALSE(is_selection(c, &rect));
  EXPECT_FALSE(rect);
  EXPECT_FALSE(is_selection(nullptr, &rect));

  // selection_active is only a switch. A selection also needs a source: the rectangle flag, the
  // mask flag or rendered friskets, which are tried one after another below.
  c->selection_active = 1;
  EXPECT_FALSE(is_selection(c, &rect)) << "active but nothing selected";
  c->has_rect_selection = 1;
  EXPECT_TRUE(is_selection(c, &rect));
  EXPECT_TRUE(rect);
  c->has_rect_selection = 0;
  c->selection_in_mask = 1;
  EXPECT_TRUE(is_selection(c, &rect));
  EXPECT_FALSE(rect);
  // Both earlier sources are off again before RenderBox, so the answers that follow come from the
  // frisket alone.
  c->selection_in_mask = 0;
  c->selection_active = 0;

  RenderBox(10, 10, 20, 20);
  EXPECT_TRUE(are_rendered_friskets(c));
  EXPECT_TRUE(is_selection(c, nullptr));
  EXPECT_EQ(rt_corner_display_kind(), 2);
  // The frisket stays rendered; switching selection_active off is enough to hide it from both
  // queries.
  c->selection_active = 0;
  EXPECT_FALSE(is_selection(c, nullptr));
  EXPECT_EQ(rt_corner_display_kind(), 0);
  // selection_active is still 0 here, so the rectangle flag alone is enough for display kind 1.
  c->has_rect_selection = 1;
  EXPECT_EQ(rt_corner_display_kind(), 1);
  canvas::main_buffer = nullptr;
  EXPECT_EQ(rt_corner_display_kind(), 0);
  // No result to check: the call just has to cope with there being no main buffer.
  update_rt_corner_info(false);
}

// The search has to go down into groups. A child with flags 0 does not count, nor does the group
// around it; a sibling with kFrisketActive does.
TEST_F(Selection, RenderedFrisketsAreFoundInGroups) {
  frisket* group = new frisket;
  group->is_group = 1;
  frisket_shapes::Append(&c->friskets, group);
  frisket_shapes::AddChild(group, frisket_shapes::Box(1, 1, 5, 5, 0));
  EXPECT_FALSE(are_rendered_friskets(c));
  frisket_shapes::AddChild(group, frisket_shapes::Box(1, 1, 5, 5, kFrisketActive));
  EXPECT_TRUE(are_rendered_friskets(c));
  EXPECT_FALSE(are_rendered_friskets(nullptr));
}

TEST_F(Selection, EffectWithoutSelectionCoversTheWholeCanvas) {
  // Each flag starts as the opposite of what is expected, so an output that is never written fails
  // the test.
  bool rect_effect = false, floater = true, mask = true, whole = false;
  is_selection_effect(c, &rect_effect, &floater, &mask, &whole, false);
  EXPECT_TRUE(rect_effect);
  EXPECT_TRUE(whole);
  EXPECT_FALSE(floater);
  EXPECT_FALSE(mask);
  const Rect all{0, 0, 120, 200};
  // With nothing selected the call itself stores the full canvas in all three rectangles, so later
  // steps can use them without asking whether there was a selection.
  EXPECT_TRUE(Same(c->selection_rect, all));
  EXPECT_TRUE(Same(c->effect_rect, all));
  EXPECT_TRUE(Same(c->third_rect, all));
  is_selection_effect(c, &rect_effect, &floater, nullptr, nullptr, false);  // mask and whole may be null
}

TEST_F(Selection, EffectOfARectangleSelectionIsItsRectangle) {
  SelectRect(Rect{5, 6, 50, 60});
  bool rect_effect = false, floater = false, mask = false, whole = true;
  is_selection_effect(c, &rect_effect, &floater, &mask, &whole, true);
  EXPECT_TRUE(rect_effect);
  EXPECT_FALSE(whole);
  EXPECT_TRUE(Same(c->effect_rect, Rect{5, 6, 50, 60}));
  EXPECT_TRUE(Same(c->selection_rect, Rect{5, 6, 50, 60}));
}

// The result is a rectangle around a selection that is not itself a rectangle, so rect_effect is
// false although effect_rect is filled. selection_rect is taken from the marquee.
TEST_F(Selection, EffectOfAFrisketSelectionIsItsBounds) {
  RenderBox(10, 20, 30, 40);
  bool rect_effect = true, floater = true, mask = true, whole = true;
  is_selection_effect(c, &rect_effect, &floater, &mask, &whole, true);
  EXPECT_FALSE(rect_effect);
  EXPECT_FALSE(whole);
  EXPECT_TRUE(Same(c->selection_rect, c->marquee_rect));
  EXPECT_TRUE(Same(c->effect_rect, Rect{20, 10, 40, 30}));
}

TEST_F(Selection, EffectOnAFloaterIsInItsCoordinates) {
  const Rect area{10, 20, 60, 120};
  layer* f = AddFloater(area);
  ASSERT_NE(f, nullptr);

  SelectRect(Rect{15, 25, 35, 45});
  bool rect_effect = false, floater = false, mask = true, whole = true;
  is_selection_effect(c, &rect_effect, &floater, &mask, &whole, false);
  EXPECT_TRUE(floater);
  EXPECT_TRUE(rect_effect);
  EXPECT_FALSE(mask);
  // The expected rectangle is worked out from the floater's own offsets. With offset_h 20 and
  // offset_v 10, for example, {15, 25, 35, 45} on the canvas is {5, 5, 25, 25} in the floater.
  Rect local = c->selection_rect;
  OffsetRect(&local, static_cast<SInt16>(-f->offset_h), static_cast<SInt16>(-f->offset_v));
  EXPECT_TRUE(Same(c->effect_rect, local));
  EXPECT_TRUE(Same(f->effect_rect_local, local));

  // Without a selection the floater's bounds are the effect, and a whole floater is whole.
  c->selection_active = 0;
  is_selection_effect(c, &rect_effect, &floater, &mask, &whole, true);
  EXPECT_TRUE(Same(c->selection_rect, area));
  EXPECT_TRUE(rect_effect);
  EXPECT_TRUE(whole);
  // The bounds do not change between the two calls; these flags alone turn the whole floater into
  // a partial one.
  f->layer_flags[0] = 1;
  f->layer_flags[1] = 2;
  is_selection_effect(c, &rect_effect, &floater, &mask, &whole, true);
  EXPECT_FALSE(whole) << "a partial floater is not whole";
}

// This canvas never gets an edit window, unlike the fixture's. All four outputs start true and
// must come back false. The fixture does not know this canvas, so the test disposes it.
TEST_F(Selection, EffectNeedsAnEditArea) {
  canvas* bare = MakeCanvas(10, 10);
  bool rect_effect = true, floater = true, mask = true, whole = true;
  is_selection_effect(bare, &rect_effect, &floater, &mask, &whole, false);
  EXPECT_FALSE(rect_effect || floater || mask || whole);
  dispose_picture(bare);
}

// Inversion maps a mask byte m to 255 - m and leaves the colour, so a second pass gives m back.
// Row 0, column 99 holds 297 & 255 = 41, becomes 214, then 41 again.
TEST_F(Selection, InvertingTwiceRestoresEveryMaskByte) {
  invert_selection(false, false);
  for (int y : {0, 57, 119})
    for (int x : {0, 99, 199}) {
      EXPECT_EQ(At(c, y, x) >> 24, 255 - (Pixel(y, x) >> 24));
      EXPECT_EQ(At(c, y, x) & 0xFFFFFF, Pixel(y, x) & 0xFFFFFF);
    }
  invert_selection(false, false);
  std::vector<UInt32> row(static_cast<size_t>(c->width));
  for (SInt16 y = 0; y < c->height; ++y) {
    RIP_pb_get(c->image, y, 0, c->width, row.data());
    for (int x = 0; x < c->width; ++x) ASSERT_EQ(row[x], Pixel(y, x)) << y << "," << x;
  }
  canvas::main_buffer = nullptr;
  invert_selection(false, false);  // no canvas: nothing
}

TEST_F(Selection, ClearFillsTheRectangleWithThePaperColour) {
  c->paper_color = 0x00FAF0E6;
  SelectRect(Rect{10, 20, 40, 70});
  // Reset so that the check below sees only the change recorded by clear, not one left from
  // setting up.
  c->changes.value = 0;
  clear(c->GetEditArea(), true);
  // Steps of 3 land on the last row and column inside, 39 and 69, and then on 42 and 72 outside,
  // so the bottom and right edges are tested as exclusive.
  for (int y = 0; y < c->height; y += 3)
    for (int x = 0; x < c->width; x += 3) {
      const bool inside = y >= 10 && y < 40 && x >= 20 && x < 70;
      // Only the colour becomes paper; the mask byte keeps its painted value inside the rectangle
      // as well.
      const UInt32 expected = inside ? (Pixel(y, x) & 0xFF000000u) | 0x00FAF0E6u : Pixel(y, x);
      ASSERT_EQ(At(c, y, x), expected) << y << "," << x;
    }
  EXPECT_TRUE(c->changes);
  EXPECT_FALSE(broadcasting_suspended) << "broadcasting resumes";
  // A null edit area must be accepted and do nothing.
  clear(nullptr, true);
}

TEST_F(Selection, ClearWithoutASelectionLeavesTheCanvas) {
  clear(c->GetEditArea(), false);
  EXPECT_EQ(At(c, 5, 5), Pixel(5, 5));
}

TEST_F(Selection, ClearOnAFloaterMakesItTransparent) {
  layer* f = AddFloater(Rect{10, 20, 60, 120});
  ASSERT_NE(f, nullptr);
  Rect whole{0, 0, f->height, f->width};
  // Gives the floater one known colour, with a top byte of 0, so that cleared pixels stand out
  // from kept ones.
  fill_picture_rect(f, &whole, 0x00123456u, true, false);

  SelectRect(Rect{20, 30, 30, 50});
  clear(c->GetEditArea(), false);
  // Canvas row 25, column 40 lies inside the selection. Row 15 is inside the floater, which starts
  // at row 10, but above the selection, which starts at row 20.
  const int y = 25 - f->offset_v, x = 40 - f->offset_h;
  // On a floater clear writes no paper colour: the colour goes to 0 and the top byte to 255.
  EXPECT_EQ(At(f, y, x), 0xFF000000u);
  EXPECT_EQ(At(f, 15 - f->offset_v, x), 0x00123456u) << "outside the selection";
  EXPECT_EQ(At(c, 25, 40), Pixel(25, 40)) << "the canvas under the floater is untouched";
}

TEST_F(Selection, ClearOfAUserMaskClearsTheMask) {
  TKdStringUTF8 name("mask");
  user_mask* m = new_user_mask(c, c, name);
  ASSERT_NE(m, nullptr);
  mask_entry* e = new_mask(c, c, mask_type_user, name, m);
  // A selected mask takes precedence over the pixels as the target of clear, and the 10 by 10
  // rectangle set below does not limit it: even the last mask pixel is cleared.
  c->selected_mask = e;
  // Makes sure the mask does not already hold the cleared value, or the check after clear would
  // prove nothing.
  ASSERT_NE(m->plane->GetMaskPixel(3, 0), 0xFF000000u);
  SelectRect(Rect{0, 0, 10, 10});
  clear(c->GetEditArea(), false);
  EXPECT_EQ(m->plane->GetMaskPixel(3, 0), 0xFF000000u);
  EXPECT_EQ(m->plane->GetMaskPixel(119, 199), 0xFF000000u) << "over the whole canvas";
  EXPECT_EQ(At(c, 5, 5), Pixel(5, 5)) << "pixels are not cleared";
}

TEST_F(Selection, RemovingTheSelectionClearsMaskAndFriskets) {
  RenderBox(10, 10, 30, 30);
  ASSERT_LT(At(c, 15, 15) >> 24, 255u);
  clear_selection(c);
  // The byte is set to 255, not put back to the 120 that Paint stored here.
  EXPECT_EQ(At(c, 15, 15) >> 24, 255u);
  EXPECT_TRUE(emptyqueue(&c->friskets));
  EXPECT_EQ(c->frisket_flag1, 0);
  EXPECT_EQ(c->selection_in_mask, 0);
  EXPECT_EQ(c->has_rect_selection, 0);
  EXPECT_TRUE(Same(c->marquee_rect, Rect{0, 0, 0, 0}));
  clear_selection(nullptr);
}

// Unlike clear_selection, this only switches flags off. The frisket and its rendered mask both
// stay.
TEST_F(Selection, TurningTheSelectionOffKeepsTheMask) {
  RenderBox(10, 10, 30, 30);
  c->marquee_shown = 1;
  do_selection_none(c);
  EXPECT_EQ(c->selection_active, 0);
  EXPECT_EQ(c->marquee_shown, 0);
  EXPECT_FALSE(is_selection(c, nullptr));
  EXPECT_LT(At(c, 15, 15) >> 24, 255u);
  EXPECT_EQ(countqueue(&c->friskets), 1);
}

TEST_F(Selection, RectangleSelectionReplacesOrSubtracts) {
  // Lies clear of the new rectangle in both rows and columns, so anything left of it would be seen
  // at row 60, column 120. The painted byte there was 148; removing the frisket leaves 255.
  RenderBox(100, 50, 150, 90);
  Rect r{10, 20, 40, 70};
  ASSERT_TRUE(make_new_rect_selection(c, &r, false));
  EXPECT_TRUE(Same(c->selection_rect, r));
  EXPECT_EQ(c->has_rect_selection, 1);
  EXPECT_EQ(c->selection_active, 1);
  ASSERT_EQ(countqueue(&c->friskets), 1) << "the earlier frisket was removed";
  EXPECT_TRUE(frisket_of(c->friskets.next)->flags & kFrisketFromShape);
  EXPECT_EQ(At(c, 60, 120) >> 24, 255u) << "the earlier selection's mask is gone";
  // The rectangle's straight edges are its frisket's polygon: the mask selects rows 10-39, columns 20-69
  // (mask byte 0); the pixels around keep their own mask bytes, and every colour is untouched.
  for (const auto& [y, x, inside] : {std::tuple{10, 20, true}, {39, 69, true}, {25, 45, true}, {9, 20, false},
                                     {40, 69, false}, {10, 19, false}, {39, 70, false}}) {
    EXPECT_EQ(At(c, y, x) >> 24, inside ? 0u : Pixel(y, x) >> 24) << y << "," << x;
    EXPECT_EQ(At(c, y, x) & 0xFFFFFF, Pixel(y, x) & 0xFFFFFF);
  }
  bool rect = false;
  EXPECT_TRUE(is_selection(c, &rect));
  EXPECT_TRUE(rect);

  Rect hole{15, 25, 20, 30};
  // Mode 2 adds a subtracting frisket at the end of the list and keeps the first one. With a hole
  // in it the selection is no longer a plain rectangle, so has_rect_selection drops while
  // selection_active stays.
  ASSERT_TRUE(make_rect_selection(c, &hole, 2, false));
  EXPECT_EQ(c->has_rect_selection, 0);
  EXPECT_EQ(c->selection_active, 1);
  ASSERT_EQ(countqueue(&c->friskets), 2);
  EXPECT_TRUE(frisket_of(c->friskets.prev)->flags & kFrisketSubtract);

  EXPECT_FALSE(make_new_rect_selection(nullptr, &r, false));
  EXPECT_FALSE(make_rect_selection(nullptr, &r, 0, false));
}

TEST_F(Selection, ClearAfterARectangleSelectionFillsTheRectangle) {
  c->paper_color = 0x00FFFFFF;
  Rect r{10, 20, 40, 70};
  ASSERT_TRUE(make_new_rect_selection(c, &r, false));
  clear(c->GetEditArea(), false);
  // Only the colour is compared, because rendering the selection has changed the mask byte here.
  // Row 50 is below the rectangle, so that pixel must match completely.
  EXPECT_EQ(At(c, 20, 30) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(At(c, 50, 30), Pixel(50, 30));
}

TEST_F(Selection, SelectFeatherInvertAndClearLeaveAFeatheredBorderOfPaper) {
  // No selection before: every mask byte 255.
  std::vector<UInt32> row(static_cast<size_t>(c->width));
  for (SInt16 y = 0; y < c->height; ++y) {
    RIP_pb_get(c->image, y, 0, c->width, row.data());
    // Unselected must mean exactly 255, so that the inversion turns it into 0, fully selected. The
    // painted bytes would leave the border only partly selected.
    for (UInt32& p : row) p |= 0xFF000000u;
    RIP_pb_put(c->image, y, 0, c->width, row.data());
  }
  c->paper_color = 0x00FFFFFF;
  Rect r{30, 30, 90, 170};
  ASSERT_TRUE(make_new_rect_selection(c, &r, false));
  // Radius 10: two box passes of 2 x 7 + 1 = 15 pixels, so the edge spreads 14 pixels each way.
  feather_frisket_rendering(&r, 10 << 16, c, false, false);
  // The inside of the rectangle is now 255 and the outside 0, with the feathered values between
  // them reversed, so clear paints the border and spares the middle.
  invert_selection(false, false);
  EXPECT_EQ(c->has_rect_selection, 0) << "the inverted selection is a mask";
  EXPECT_TRUE(Same(c->marquee_rect, Rect{0, 0, 120, 200}));
  clear(c->GetEditArea(), false);

  // Row 60 runs through the middle: paper up to column 15 (30 - 15), the picture from column 44 (30 + 14)
  // to 155 (170 - 15), paper again from 184 (170 + 14); in between the paper fades out, then in again.
  RIP_pb_get(c->image, 60, 0, c->width, row.data());
  // Both tests leave out the mask byte, which feathering and inversion have changed.
  const auto white = [&](int x) { return (row[x] & 0xFFFFFF) == 0xFFFFFFu; };
  const auto untouched = [&](int x) { return (row[x] & 0xFFFFFF) == (Pixel(60, x) & 0xFFFFFF); };
  for (int x = 0; x <= 15; ++x) EXPECT_TRUE(white(x)) << x;
  for (int x = 44; x <= 155; ++x) EXPECT_TRUE(untouched(x)) << x;
  for (int x = 184; x < 200; ++x) EXPECT_TRUE(white(x)) << x;
  // Counts columns that are neither paper nor picture. Of the 28 between 16 and 43, more than 20
  // must be blended, which leaves room for ends that round to either side; a hard edge would give
  // none.
  int faded = 0;
  for (int x = 16; x < 44; ++x) faded += !white(x) && !untouched(x);
  EXPECT_GT(faded, 20) << "a soft edge, not a hard one";
  // Column 100 top to bottom: the same border of 15 rows of paper, picture from row 44 to 75.
  for (int y : {0, 15, 104, 119}) EXPECT_EQ(At(c, y, 100) & 0xFFFFFF, 0xFFFFFFu) << y;
  // Row 75 is 90 - 15, the last one that the soft bottom edge does not reach.
  for (int y : {44, 60, 75}) EXPECT_EQ(At(c, y, 100) & 0xFFFFFF, Pixel(y, 100) & 0xFFFFFF) << y;
}

// Suspending returns the state from before, and resuming takes that value back. The inner pair
// gets true and so leaves broadcasting suspended; only the outer false lets it run again. Each
// resume needs the value from its own suspend.
TEST_F(Selection, BroadcastingPairNests) {
  const bool outer = temp_suspend_broadcasting();
  EXPECT_FALSE(outer);
  const bool inner = temp_suspend_broadcasting();
  EXPECT_TRUE(inner);
  temp_resume_broadcasting(inner);
  EXPECT_TRUE(broadcasting_suspended);
  temp_resume_broadcasting(outer);
  EXPECT_FALSE(broadcasting_suspended);
}

}  // namespace
