/*
 * Floats areas out of a canvas or a layer and then drops, kills or imprints them, comparing pixels
 * with the fixture's Pixel pattern and with kPaper. Floating goes through float_selection, which
 * leaves its result in the canvas's current_floater. From there drop, drop_all,
 * drop_floater_on_layer or kill_floating_selection ends the floating state, and they differ in
 * whether pixels are composited and whether the floater stays in a list. In a pixel the top byte
 * is the mask: 0 is opaque in a floater and selected in a canvas, 255 is transparent or
 * unselected. Globals such as broadcasting_suspended are checked to be back at rest afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/foundation/panels/recording_hooks.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/picture/selection/annotations.h"
#include "engine/picture/selection/floating_selection.h"
#include "engine/picture/selection/selection_state.h"
#include "engine/picture/tests/fill_float_fixture.h"

namespace {

using Floating = FillFloatTest;

// Floats the whole canvas as the edge effect does: no selection, so the effect is the canvas rectangle.
layer* FloatWholeCanvas(canvas* c, bool copy) {
  bool rect = false, floater = false;
  // The answer comes back through the pointers. rect is handed on to float_selection, where true
  // floats a rectangle and false lifts through the mask.
  is_selection_effect(c, &rect, &floater, nullptr, nullptr, false);
  EXPECT_TRUE(rect);
  EXPECT_FALSE(floater);
  if (!float_selection(c, c, rect, copy, false, false)) return nullptr;
  // The cast gives null when the current floater is not a layer, so the callers' null check covers
  // that as well as a refused float.
  return dynamic_cast<layer*>(c->current_floater);
}

TEST_F(Floating, FloatingTheWholeCanvasMovesItsPixelsAndDroppingRestoresThem) {
  layer* f = FloatWholeCanvas(c, false);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(is_floating(c));
  EXPECT_EQ(Count(&c->children), 1);
  EXPECT_EQ(f->bounds.bottom, 120);
  EXPECT_EQ(f->bounds.right, 200);
  EXPECT_EQ(f->opacity, 0xFFFF);
  EXPECT_EQ(c->floating_selection[0], 1);
  EXPECT_FALSE(broadcasting_suspended);
  // Steps of 7 rows and 3 columns only sample the canvas here; the loop after the drop compares
  // each pixel.
  for (int y = 0; y < c->height; y += 7)
    for (int x = 0; x < c->width; x += 3) {
      // The floater's mask byte is 0 whatever the canvas held, while the canvas keeps its own mask
      // byte and loses only its colour to the paper.
      ASSERT_EQ(AtCanvas(f, y, x), Pixel(y, x) & 0x00FFFFFFu) << "lifted opaque " << y << "," << x;
      ASSERT_EQ(At(c, y, x), (Pixel(y, x) & 0xFF000000u) | kPaper) << "paper left behind " << y << "," << x;
    }

  drop(c, false);
  EXPECT_FALSE(is_floating(c));
  EXPECT_TRUE(emptyqueue(&c->children)) << "the dropped floater goes";
  // The comparison takes in the mask byte, so the round trip must bring back the selection as well
  // as the colour.
  for (int y = 0; y < c->height; ++y)
    for (int x = 0; x < c->width; ++x) ASSERT_EQ(At(c, y, x), Pixel(y, x)) << y << "," << x;
}

TEST_F(Floating, ACopyLeavesTheCanvasAndAnEmptyAreaFloatsNothing) {
  // With copy set the canvas pixel still equals the pattern while the floater exists; with a cut
  // it would be paper.
  layer* f = FloatWholeCanvas(c, true);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(At(c, 50, 60), Pixel(50, 60));
  TKdStringUTF8 base;
  GetIndexString(base, 1, 239);
  EXPECT_FALSE(Text(f->name).empty());
  drop(c, false);

  c->selection_active = 1;
  c->has_rect_selection = 1;
  // Rect runs top, left, bottom, right. The canvas is 120 by 200, so top 200 and left 300 both lie
  // outside and nothing is left after clipping.
  c->selection_rect = Rect{200, 300, 220, 340};  // beyond the canvas
  EXPECT_FALSE(float_selection(c, c, true, false, false, false));
  EXPECT_TRUE(emptyqueue(&c->children));
  // The failing path must also resume broadcasting, or later notifications would stay held back.
  EXPECT_FALSE(broadcasting_suspended);
}

TEST_F(Floating, ACutRefusedByTheSixthFlagLeavesEverything) {
  bool rect = false;
  is_selection_effect(c, &rect, nullptr, nullptr, nullptr, false);
  // The area could be floated; it is the last argument that makes the cut fail. The failure shows
  // as a false result and an alert, with no floater linked and the pixels untouched.
  EXPECT_FALSE(float_selection(c, c, true, false, false, true));
  EXPECT_TRUE(emptyqueue(&c->children));
  EXPECT_EQ(At(c, 5, 5), Pixel(5, 5));
  EXPECT_FALSE(alerts.empty());
}

TEST_F(Floating, FloatingThroughTheMaskLiftsTheSelectedPixelsOnly) {
  // The box is given as left, top, right, bottom: columns 10 to 29 and rows 10 to 19. Row 15,
  // column 20 is therefore inside and row 25, column 20 outside.
  RenderBox(10, 10, 30, 20);
  // Starts true so that the false checked below can only have been written by the call.
  bool rect = true;
  is_selection_effect(c, &rect, nullptr, nullptr, nullptr, false);
  ASSERT_FALSE(rect);
  ASSERT_TRUE(float_selection(c, c, false, false, false, false));
  layer* f = dynamic_cast<layer*>(c->current_floater);
  ASSERT_NE(f, nullptr);
  // Read after the float, so these are the pixels left behind. Colours are compared without the
  // top byte, since that byte holds the selection.
  const UInt32 inside = At(c, 15, 20), outside_row = At(c, 25, 20);
  EXPECT_EQ(inside & 0xFFFFFF, kPaper) << "selected pixels are cut";
  EXPECT_EQ(AtCanvas(f, 15, 20) >> 24, inside >> 24) << "the floater is as opaque as the selection";
  EXPECT_EQ(AtCanvas(f, 15, 20) & 0xFFFFFF, Pixel(15, 20) & 0xFFFFFF);
  EXPECT_EQ(outside_row & 0xFFFFFF, Pixel(25, 20) & 0xFFFFFF) << "unselected pixels stay";

  drop(c, false);
  EXPECT_EQ(At(c, 15, 20) & 0xFFFFFF, Pixel(15, 20) & 0xFFFFFF);
  EXPECT_EQ(At(c, 25, 20) & 0xFFFFFF, Pixel(25, 20) & 0xFFFFFF);
}

TEST_F(Floating, DropWithRecordOnlyDeselects) {
  layer* f = FloatWholeCanvas(c, false);
  ASSERT_NE(f, nullptr);
  // With true, drop gives up the current floater but neither composites nor unlinks it, so the
  // paper left by the cut stays visible.
  drop(c, true);
  EXPECT_FALSE(is_floating(c));
  EXPECT_EQ(Count(&c->children), 1) << "the floater stays in the list";
  EXPECT_EQ(At(c, 9, 9) & 0xFFFFFF, kPaper) << "nothing was composited";
}

// A layer over the canvas with a floater lifted out of it (the floater lies inside the layer's list).
class DropOnLayer : public Floating {
 protected:
  // Builds the nesting canvas, then l, then f. The layer is 40 wide and 20 high, and the selection
  // covers its rows 0 to 9 and columns 0 to 19.
  void SetUp() override {
    Floating::SetUp();
    l = create_floater(c, 0, 0, 40, 20, false, false, 0x00102030u, false, false, true);
    ASSERT_NE(l, nullptr);
    c->selection_active = 1;
    c->has_rect_selection = 1;
    c->selection_rect = Rect{0, 0, 10, 20};
    // The second argument is the source, here the layer instead of the canvas, which puts the
    // floater into the layer's list. It is a copy, so the layer keeps its pixels below the
    // floater.
    ASSERT_TRUE(float_selection(c, l, true, true, false, false));
    f = dynamic_cast<layer*>(c->current_floater);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(find_tightest_enclosing_group(c, f), l);
  }

  layer* l = nullptr;
  layer* f = nullptr;
};

TEST_F(DropOnLayer, FloaterTransparencyOpacityAndTransparentLayerPixels) {
  struct Case {
    UInt32 floater;
    UInt16 opacity;
    UInt32 below;
    UInt32 expected;
    // Largest difference accepted in a single byte of the pixel, for rounding in the blend.
    int tolerance;
  };
  const Case cases[] = {
      {0xFF00FF00u, 0xFFFF, 0x00102030u, 0x00102030u, 0},  // a transparent floater pixel changes nothing
      {0x00FFFFFFu, 0xFFFF, 0xFF000000u, 0x00FFFFFFu, 0},  // a transparent layer pixel takes the floater's
      {0x80FFFFFFu, 0xFFFF, 0xFF000000u, 0x80FFFFFFu, 0},  // mask byte included
      {0x00FF0000u, 0xFFFF, 0x00000000u, 0x00FF0000u, 1},  // opaque over opaque
  };
  int x = 0;
  // The cases share one drop: each has its own column in row 2, so a single composite covers them
  // and they must agree on the opacity.
  for (const Case& k : cases) {
    PutCanvas(f, 2, x, k.floater);
    PutCanvas(l, 2, x, k.below);
    ++x;
  }
  f->opacity = cases[0].opacity;
  // A null floater stands for the current one, which is f here. The false at the end lets the
  // floater go; the next test passes true and finds it kept.
  ASSERT_TRUE(drop_floater_on_layer(c, nullptr, false));
  x = 0;
  for (const Case& k : cases) {
    const UInt32 got = AtCanvas(l, 2, x);
    // Bytes are compared one at a time, because a difference of 1 in a high byte would be a large
    // difference in the whole word.
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_LE(std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((k.expected >> shift) & 0xFF)),
                k.tolerance)
          << "case " << x << std::hex << " got " << got;
    ++x;
  }
  EXPECT_EQ(c->current_floater, l) << "the layer becomes the floating picture";
  EXPECT_TRUE(emptyqueue(&l->children)) << "the floater is gone";
}

TEST_F(DropOnLayer, ZeroOpacityLeavesTheLayer) {
  PutCanvas(f, 3, 3, 0x00FF00FFu);
  PutCanvas(l, 3, 3, 0x00102030u);
  // The floater pixel is opaque, so only the zero opacity can keep it from replacing the layer's.
  f->opacity = 0;
  ASSERT_TRUE(drop_floater_on_layer(c, f, true));
  EXPECT_EQ(AtCanvas(l, 3, 3), 0x00102030u);
  EXPECT_EQ(Count(&l->children), 1) << "kept";
  EXPECT_FALSE(drop_floater_on_layer(c, l, false)) << "a top-level layer has no layer below it";
  EXPECT_FALSE(drop_floater_on_layer(nullptr, f, false));
}

TEST_F(Floating, DropAllCompositesVisibleFloatersAndRemovesHiddenOnes) {
  layer* shown = create_floater(c, 10, 10, 20, 20, false, false, 0x00AA0000u, false, false, true);
  layer* hidden = create_floater(c, 50, 50, 20, 20, false, false, 0x0000BB00u, false, false, true);
  cruiser_group* group = new cruiser_group();
  group->kind = kKindGroup;
  // A group made by hand needs the owner in its link before it is queued, since walking the list
  // starts from links and must get back to the item.
  group->link.owner = group;
  insqueue(c->children.prev, &group->link);
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(hidden, nullptr);
  hidden->attributes |= kCruiserHidden;
  set_floating_picture(c, shown);

  // Both layers leave the list, but only the visible one is painted first: row 15, column 15 lies
  // in shown, row 55, column 55 in hidden.
  drop_all(c, false);
  EXPECT_FALSE(is_floating(c));
  EXPECT_EQ(Count(&c->children), 1) << "only the empty group stays";
  EXPECT_EQ(At(c, 15, 15) & 0xFFFFFF, 0xAA0000u);
  EXPECT_EQ(At(c, 55, 55), Pixel(55, 55)) << "a hidden floater is not composited";
  EXPECT_EQ(At(c, 5, 5), Pixel(5, 5));
  EXPECT_FALSE(broadcasting_suspended);

  // A fresh floater beside the remaining group lets the second call show that both kinds of item
  // are removed.
  create_floater(c, 0, 0, 5, 5, false, false, 0x00000000u, false, false, true);
  drop_all(c, true);
  EXPECT_TRUE(emptyqueue(&c->children)) << "with keep the groups go too";
  drop_all(nullptr, false);
}

TEST_F(Floating, ImprintingAGroupSharesTheProgressRange) {
  // The range is divided among the parts and rounded down: 65536 / 3 gives 21845. An empty range
  // gives 0, and so does a count of 0, which must not reach the division.
  EXPECT_EQ(imprint_progress_step(0, 65536, 4), 16384);
  EXPECT_EQ(imprint_progress_step(0, 65536, 3), 21845);
  EXPECT_EQ(imprint_progress_step(100, 100, 7), 0);
  EXPECT_EQ(imprint_progress_step(0, 65536, 0), 0);

  cruiser_group* group = new cruiser_group();
  group->kind = kKindGroup;
  group->link.owner = group;
  for (int i = 0; i < 4; ++i) {
    layer* part = make_picture_scrap(10, 10, static_cast<UInt32>(0x00110000 * (i + 1)));
    ASSERT_NE(part, nullptr);
    part->masked = 1;
    part->opacity = 0xFFFF;
    // The parts stand side by side, 10 columns each, covering columns 0 to 39. Column 45 is thus
    // the first probe beyond them and must keep the pattern.
    part->bounds = Rect{0, static_cast<SInt16>(i * 10), 10, static_cast<SInt16>(i * 10 + 10)};
    part->offset_h = static_cast<SInt16>(i * 10);
    insqueue(group->children.prev, &part->link);
  }
  imprint_item_subroutine(c, group, 0, 65536);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(At(c, 5, i * 10 + 5) & 0xFFFFFF, 0x00110000u * (i + 1)) << i;
  EXPECT_EQ(At(c, 5, 45), Pixel(5, 45));
  // The group was never linked into the canvas, so it has to be disposed of here.
  dispose_cruiser(group);
}

TEST_F(Floating, KillingAFloaterUnlinksItWithoutCompositing) {
  layer* f = FloatWholeCanvas(c, false);
  ASSERT_NE(f, nullptr);
  // Points at the floater so that the test can see the pointer cleared; otherwise it would dangle
  // once the floater is disposed of.
  main_drawing_picture = f;
  kill_floating_selection(c, f, true);
  EXPECT_EQ(main_drawing_picture, nullptr);
  EXPECT_FALSE(is_floating(c));
  EXPECT_TRUE(emptyqueue(&c->children));
  EXPECT_EQ(c->floating_selection[0], 0);
  EXPECT_EQ(At(c, 3, 3) & 0xFFFFFF, kPaper);
  // Killing only unlinks the floater, so the caller still owns it.
  dispose_cruiser(f);
}

TEST_F(Floating, CornerInfoUnitesTheSelectedFloatersAndTheirWetPaint) {
  layer* a = create_floater(c, 10, 20, 30, 40, false, false, 0xFF000000u, false, false, true);
  layer* b = create_floater(c, 100, 5, 10, 10, false, false, 0xFF000000u, false, false, true);
  a->selected = b->selected = 1;
  set_floating_picture(c, a);
  // Arguments of create_floater run left, top, width, height. The first spans columns 10 to 40 and
  // rows 20 to 60, the second columns 100 to 110 and rows 5 to 15, so the union is top 5, left 10,
  // bottom 60, right 110.
  update_layer_corner_info(false);
  EXPECT_EQ(afr_p_rect.top, 5);
  EXPECT_EQ(afr_p_rect.left, 10);
  EXPECT_EQ(afr_p_rect.bottom, 60);
  EXPECT_EQ(afr_p_rect.right, 110);
  Rect window{0, 0, 0, 0};
  floating_selection_inval_rect(*c->GetEditArea(), a, &window);
  EXPECT_LT(window.left, window.right);
  deselect_floater(c, true);
  EXPECT_FALSE(is_floating(c));
}

TEST_F(Floating, CopiedFrisketsAreTheActiveOnesWithoutTheSelectionFlag) {
  queue from, to;
  initqueue(&from);
  initqueue(&to);
  frisket_shapes::Append(&from, frisket_shapes::Box(0, 0, 5, 5, kFrisketActive | kFrisketSelection));
  frisket_shapes::Append(&from, frisket_shapes::Box(0, 0, 6, 6, 0));
  frisket* group = frisket_shapes::Box(0, 0, 9, 9, 0);
  group->is_group = 1;
  frisket_shapes::AddChild(group, frisket_shapes::Box(1, 1, 2, 2));
  frisket_shapes::Append(&from, group);
  copy_rendered_friskets(&from, &to);
  // The active box counts once and the group with its active member once; the inactive box is left
  // out.
  EXPECT_EQ(Count(&to), 2);
  for (queue* q = to.next; q != &to; q = q->next) EXPECT_EQ(frisket_of(q)->flags & kFrisketSelection, 0);
  // Both queues are freed, as the copies are separate records from the originals.
  free_frisket_queue(&from);
  free_frisket_queue(&to);
}

}  // namespace

namespace {

TEST_F(Floating, AnnotationsAreFoundInLayersAndGroups) {
  layer* l = create_floater(c, 0, 0, 10, 10, false, false, 0xFF000000u, false, false, false);
  ASSERT_NE(l, nullptr);
  EXPECT_FALSE(annotations_in_group(c, l));
  auto* note = new annotation();
  insqueue(l->annotations.prev, &note->link);
  EXPECT_TRUE(annotations_in_group(c, l));
  // The canvas is asked about its members: the note hangs on the layer, not on the canvas itself.
  EXPECT_TRUE(annotations_in_group(c, c)) << "a picture layer among the members carries one";
  shape* s = make_shape(c, nullptr, kShapeRectangle, 4, -1);
  EXPECT_FALSE(annotations_in_group(c, s)) << "shapes carry none";
  dispose_cruiser(s);
}

}  // namespace
