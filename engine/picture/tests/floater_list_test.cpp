/*
 * Checks the tree of layers, shapes and groups under a canvas, and the global layer settings that
 * mirror the current layer. The list tests build trees with create_floater or the bare Add helper,
 * then check insertion, naming, traversal and group lookup. The others follow state: flo_reset
 * loads opacity, methods and feather from the current layer or puts back defaults, and a merge
 * mode chosen by name reaches the layer as a method number. flo_reset and
 * floating_picture_selection take no canvas, so canvas::main_buffer is set before they are
 * expected to find one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/databinding/static_sources.h"
#include "engine/picture/compositing/floater_opacity.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/compositing/merge_mode_source.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/tests/model_fixture.h"

namespace {

class FloaterList : public ModelTest {
 protected:
  // Clears the block on flo_reset before the base class tears down, so that a test which leaves
  // early cannot switch resets off for later ones.
  void TearDown() override {
    dont_flo_reset = 0;
    ModelTest::TearDown();
  }

  // Makes a layer 30 wide and 40 high at column 10, row 20. near places it by the current floater
  // instead of last, and name asks for a numbered default name.
  static layer* Floater(canvas* c, bool near = false, bool name = true) {
    return create_floater(c, 10, 20, 30, 40, false, near, 0xFF000000, false, false, name);
  }

  // A node of kind `kind` appended to the list of `parent`; the parent's disposal deletes it.
  static cruiser* Add(cruiser_group* parent, SInt16 kind, const char* name) {
    // Every kind but a shape becomes a plain cruiser_group, even kKindPixelLayer. Such a node may
    // be cast to cruiser_group to give it children, but not to layer.
    cruiser* c = kind == kKindShape ? static_cast<cruiser*>(new shape()) : new cruiser_group();
    c->kind = kind;
    c->name = TKdStringUTF8(name);
    // The list is a ring around its head, so children.prev is the last node, or the head itself
    // when the list is empty.
    insqueue(parent->children.prev, &c->link);
    return c;
  }

  // Joins the names of the direct children in list order and does not go into groups. The head of
  // the ring belongs to no item, so the walk stops there.
  static std::string Names(cruiser_group* g) {
    std::string out;
    for (queue* q = g->children.next; q != &g->children; q = q->next) {
      if (!out.empty()) out += ',';
      out += owner_of<cruiser>(q)->name.GetUTF8();
    }
    return out;
  }
};

}  // namespace

TEST_F(FloaterList, CreationSetsTheLayerUp) {
  canvas* c = MakeCanvas(300, 300);
  layer* f = Floater(c);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, kKindPixelLayer);
  EXPECT_EQ(f->opacity, 0xFFFF);
  EXPECT_EQ(f->masked, 1);
  EXPECT_EQ(f->shown, 1);
  EXPECT_EQ(f->floating, 1);
  EXPECT_EQ(f->bounds.left, 10);
  EXPECT_EQ(f->bounds.bottom, 60);
  // The offset alone is not the layer's corner: the corner lies at the origin inside the layer's
  // own pixels, so only the sum gives canvas column 10.
  EXPECT_EQ(f->offset_h + f->origin_h, 10);
  EXPECT_EQ(f->offset_v + f->origin_v, 20);
  EXPECT_EQ(Text(f->name), "Layer 1");

  layer* wet = create_floater(c, 0, 0, 5, 5, true, false, 0xFF000000, false, false, true);
  ASSERT_NE(wet, nullptr);
  EXPECT_EQ(wet->kind, kKindWaterColour);
  EXPECT_EQ(wet->composite_mode, 1);
  EXPECT_TRUE(wet->second_db.valid());
  // Numbers are counted for each base name, so the existing "Layer 1" does not push this one to 2.
  EXPECT_EQ(Text(wet->name), "Watercolour Layer 1");
  dispose_picture(c);
}

TEST_F(FloaterList, InsertionOrder) {
  canvas* c = MakeCanvas(300, 300);
  layer* a = Floater(c);
  a->name = TKdStringUTF8("a");
  Floater(c)->name = TKdStringUTF8("b");
  EXPECT_EQ(Names(c), "a,b");  // without near-current: last
  Floater(c, true)->name = TKdStringUTF8("front");
  EXPECT_EQ(Names(c), "front,a,b");  // nothing floats: first
  // Setting the current floater changes what near means: the next layer goes right after it rather
  // than to the front.
  c->current_floater = a;
  Floater(c, true)->name = TKdStringUTF8("after-a");
  EXPECT_EQ(Names(c), "front,a,after-a,b");
  c->current_floater = nullptr;
  dispose_picture(c);
}

TEST_F(FloaterList, NamesTakeTheNextNumberWithoutFormatting) {
  canvas* c = MakeCanvas(100, 100);
  Add(c, kKindPixelLayer, "Layer 2");
  Add(c, kKindPixelLayer, "Layer 7");
  Add(c, kKindPixelLayer, "Clouds");
  cruiser* g = Add(c, kKindGroup, "group");
  Add(static_cast<cruiser_group*>(g), kKindShape, "Layer 5");
  TKdStringUTF8 name;
  set_cruiser_name_to_highest_number(c, TKdStringUTF8("Layer %d"), name);
  // One more than the highest number, 7, and not the first gap; "Clouds" does not fit the base and
  // is passed over.
  EXPECT_EQ(Text(name), "Layer 8");

  canvas* empty = MakeCanvas(10, 10);
  set_cruiser_name_to_highest_number(empty, TKdStringUTF8("Layer %d"), name);
  EXPECT_EQ(Text(name), "Layer 1");
  // Other conversions in the base stay as text; only the placeholder becomes the number.
  set_cruiser_name_to_highest_number(empty, TKdStringUTF8("%s %n %x %d%%"), name);
  EXPECT_EQ(Text(name), "%s %n %x 1%%");
  // A suffix after the number must match at the end.
  Add(empty, kKindPixelLayer, "Copy 4 of sky");
  Add(empty, kKindPixelLayer, "Copy 9 of skyline");
  set_cruiser_name_to_highest_number(empty, TKdStringUTF8("Copy %d of sky"), name);
  // Only "Copy 4 of sky" counts, because "Copy 9 of skyline" goes on after the suffix.
  EXPECT_EQ(Text(name), "Copy 5 of sky");
  // Without the placeholder: unchanged with a group, the base without one.
  name = TKdStringUTF8("kept");
  set_cruiser_name_to_highest_number(empty, TKdStringUTF8("Plain"), name);
  EXPECT_EQ(Text(name), "kept");
  set_cruiser_name_to_highest_number(nullptr, TKdStringUTF8("Layer %d"), name);
  EXPECT_EQ(Text(name), "Layer 1");
  dispose_picture(empty);
  dispose_picture(c);
}

TEST_F(FloaterList, TraversalCountsClosedGroupsOnce) {
  canvas* c = MakeCanvas(100, 100);
  cruiser* closed = Add(c, kKindGroup, "closed");
  Add(static_cast<cruiser_group*>(closed), kKindShape, "hidden1");
  Add(static_cast<cruiser_group*>(closed), kKindShape, "hidden2");
  cruiser* open = Add(c, kKindGroup, "open");
  open->open = 1;
  cruiser* inner = Add(static_cast<cruiser_group*>(open), kKindShape, "inner");
  cruiser* pl = Add(c, kKindPixelLayer, "layer");
  Add(static_cast<cruiser_group*>(pl), kKindShape, "child");
  // A closed group counts as one and its two shapes are left out. The pixel layer's child does
  // count, though the test never sets that layer's open flag.
  EXPECT_EQ(number_of_floating_pictures(c), 5);  // closed, open, inner, layer, child
  EXPECT_EQ(inner->shown, 2);

  canvas::main_buffer = c;
  EXPECT_EQ(outermost_enclosing_group(inner), open);
  EXPECT_EQ(outermost_enclosing_group(pl), nullptr);
  // The shapes in the closed group come earlier in the list but are not found.
  EXPECT_EQ(find_layer(c, kKindShape, nullptr), inner);
  EXPECT_EQ(find_layer(c, kKindWaterColour, nullptr), nullptr);
  EXPECT_EQ(find_tightest_enclosing_group(c, inner), open);
  // For an item at the top level this lookup gives the canvas, where outermost_enclosing_group
  // gives null.
  EXPECT_EQ(find_tightest_enclosing_group(c, pl), c);

  inner->selected = 1;
  pl->selected = 1;
  Rect r;
  SInt16 n = 0;
  cruiser* first = nullptr;
  inner->bounds = Rect{5, 5, 10, 10};
  pl->bounds = Rect{20, 0, 30, 8};
  // The rectangle is the union of both bounds: top and right come from inner (5 and 10), left and
  // bottom from the layer (0 and 30). The first item is the first in list order.
  EXPECT_TRUE(floating_picture_selection(&r, &n, &first));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(first, inner);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 30);
  EXPECT_EQ(r.right, 10);

  static std::vector<std::string> seen;
  seen.clear();
  for_all_selected_floaters([](cruiser* item) { seen.emplace_back(item->name.GetUTF8()); });
  // "child" is not selected itself; it is visited because its parent layer is.
  EXPECT_EQ(seen, (std::vector<std::string>{"inner", "layer", "child"}));
  seen.clear();
  for_all_selected_shapes([](cruiser* item) { seen.emplace_back(item->name.GetUTF8()); });
  EXPECT_EQ(seen, (std::vector<std::string>{"inner", "child"}));
  dispose_picture(c);
}

TEST_F(FloaterList, ResetFollowsTheCurrentFloater) {
  // With no canvas the settings must fall back to their defaults: full opacity, both methods 0 and
  // no layer selected.
  flo_reset(false);  // no canvas
  EXPECT_EQ(static_cast<SInt32>(floater_opacity), 0xFFFF);
  EXPECT_EQ(GetAlgorithm(), 0);
  EXPECT_EQ(depth_algorithm, 0);
  EXPECT_FALSE(sLayerSelected.getValue());

  canvas* c = MakeCanvas(100, 100);
  canvas::main_buffer = c;
  layer* f = Floater(c);
  f->opacity = 0x8000;
  f->composite_mode = 12;
  f->composite_mode2 = 2;
  f->feather = 7;
  f->masked = 1;
  f->invert_mask = 1;
  set_floating_picture(c, f);
  // Copies the current layer's fields into the globals; the values set above differ from the
  // defaults, so a field that was not copied would show.
  flo_reset(true);
  EXPECT_TRUE(sLayerSelected.getValue());
  EXPECT_EQ(static_cast<SInt32>(floater_opacity), 0x8000);
  EXPECT_EQ(GetAlgorithm(), 12);
  EXPECT_EQ(depth_algorithm, 2);
  EXPECT_EQ(floater_feather, 7);
  EXPECT_EQ(local_item_mode, 2);

  // While this is set flo_reset does nothing, so the globals keep 0x8000 although the layer now
  // has 0x100.
  dont_flo_reset = 1;
  f->opacity = 0x100;
  flo_reset(false);
  EXPECT_EQ(static_cast<SInt32>(floater_opacity), 0x8000);
  dont_flo_reset = 0;

  set_floating_picture(c, nullptr);
  // The canvas is still there but has no current floater, which gives the same defaults as having
  // no canvas.
  flo_reset(false);
  EXPECT_EQ(static_cast<SInt32>(floater_opacity), 0xFFFF);
  EXPECT_EQ(GetAlgorithm(), 0);
  EXPECT_FALSE(sLayerSelected.getValue());
  dispose_picture(c);
}

TEST_F(FloaterList, MergeModeNamesAndMethods) {
  const std::pair<SInt16, const wchar_t*> named[] = {
      {0, L"alg_opacity"},     {1, L"alg_dye_absorption"}, {9, L"alg_dissolve"},    {11, L"alg_multiply"},
      {12, L"alg_screen"},     {13, L"alg_overlay"},       {14, L"alg_soft_light"}, {15, L"alg_hard_light"},
      {17, L"alg_darken"},     {18, L"alg_lighten"},       {19, L"alg_difference"},
  };
  for (auto [method, name] : named) {
    EXPECT_EQ(std::wstring(Ombrix::Tinvolo::Framework::merge_mode_name(method)), name);
    EXPECT_EQ(Ombrix::Tinvolo::Framework::merge_mode_method(name), method);
  }
  // The method numbers have gaps. A number without a name reads as alg_opacity, so it does not
  // survive the round trip: 16 gives alg_opacity, which gives 0.
  for (SInt16 unnamed : {-1, 2, 7, 8, 10, 16, 20, 25, 26})
    EXPECT_EQ(std::wstring(Ombrix::Tinvolo::Framework::merge_mode_name(unnamed)), L"alg_opacity");
  // Names are matched by exact case, and an unknown one falls back to method 0.
  EXPECT_EQ(Ombrix::Tinvolo::Framework::merge_mode_method(L"alg_Screen"), 0);

  MergeModeDataSource::setMergeMode(9);
  EXPECT_EQ(Ombrix::Tinvolo::Framework::sMergeModes.mode.getValue(), L"alg_dissolve");
  MergeModeDataSource::setMergeMode(16);
  EXPECT_EQ(Ombrix::Tinvolo::Framework::sMergeModes.mode.getValue(), L"alg_opacity");
}

TEST_F(FloaterList, MergeModeSourceSetsTheCurrentLayersMethod) {
  canvas* c = MakeCanvas(100, 100);
  canvas::main_buffer = c;
  layer* f = Floater(c);
  set_floating_picture(c, f);
  auto& source = Ombrix::Tinvolo::Framework::sMergeModes.mode;
  // Assigning to the data source is enough: the name is turned into its method number and stored
  // in the current layer.
  source = std::wstring(L"alg_screen");
  EXPECT_EQ(f->composite_mode, 12);
  source = std::wstring(L"no such mode");
  EXPECT_EQ(f->composite_mode, 0);
  // The source is shared beyond this test, so it goes back to the name of method 0 while the layer
  // still exists.
  source = std::wstring(L"alg_opacity");
  dispose_picture(c);
}

TEST_F(FloaterList, FloaterOpacityAssignmentIsGuarded) {
  floater_opacity = 0x8000;
  EXPECT_EQ(floater_opacity.value.getValue(), 0x8000);
  // The guard must be back at 0 once the assignment is over.
  EXPECT_EQ(floater_opacity.guard, 0);
  set_floater_opacity(0x1234);
  EXPECT_EQ(static_cast<SInt32>(floater_opacity), 0x1234);
  floater_opacity.value = 0x4000;  // an outside change: answered without a canvas
  EXPECT_EQ(static_cast<SInt32>(floater_opacity), 0x4000);
  // The opacity is global, so full opacity is put back for the tests that follow.
  set_floater_opacity(0xFFFF);
}
