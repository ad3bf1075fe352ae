/*
 * Tests of the walk over a tree of layers and groups, of the choice of the combine procedure for a
 * layer, and of the composited rows of a canvas. The iterator tests need no fixture: they hang
 * nodes into a list head on the stack and compare the names the walk gives, in order. The tests on
 * the fixture run composite_init first, because it sets up the row buffers that pb_get_composited
 * fills and swaps. Much of the state is global (algorithm, composite_method, the held depth row,
 * the installed combine procedure), so tests put known values in before they check and several
 * reset them at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/media/impasto/emap.h"
#include "engine/picture/compositing/alpha_merge_procs.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/compositing/merge_procs.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/cruiser_iterator.h"
#include "engine/picture/tests/model_fixture.h"

namespace {

// A tree of named nodes hung into a list head; the nodes belong to the test.
struct Tree {
  std::vector<cruiser*> nodes;
  // A group's child list is reset to empty before the group is deleted, so its destructor finds no
  // children there. Each child has its own entry in nodes and is deleted by this same loop.
  ~Tree() {
    for (cruiser* c : nodes) {
      if (auto* g = dynamic_cast<cruiser_group*>(c)) initqueue(&g->children);
      delete c;
    }
  }
  // Only kKindShape makes a shape; any other kind, kKindPixelLayer included, makes a
  // cruiser_group, so a layer here can have children. Inserting at list->prev appends, so siblings
  // stand in the order of the Add calls.
  cruiser* Add(queue* list, SInt16 kind, const char* name) {
    cruiser* c = kind == kKindShape ? static_cast<cruiser*>(new shape()) : new cruiser_group();
    c->kind = kind;
    c->name = TKdStringUTF8(name);
    insqueue(list->prev, &c->link);
    nodes.push_back(c);
    return c;
  }
  // The cast is unchecked: pass only nodes that Add made with a kind other than kKindShape.
  static queue* Children(cruiser* c) { return &static_cast<cruiser_group*>(c)->children; }
};

// The direction goes to the constructor and also picks the matching call, next_item or prev_item.
// The walk stops at the first null, so an empty string means that the first call gave nothing.
std::string Walk(queue* list, bool groups, bool forwards) {
  CruiserIterator it(list, groups, forwards);
  std::string out;
  while (cruiser* c = forwards ? it.next_item() : it.prev_item()) {
    if (!out.empty()) out += ' ';
    out += c->name.GetUTF8();
  }
  return out;
}

}  // namespace

// A layer is given with or without the groups flag, a group only with it, but a group's children
// come either way. Backwards without groups is the exact mirror of forwards. With groups it is
// not: G comes before d and c, and L is given twice, once before and once after its children.
TEST(CruiserIteratorTest, OrdersOfLayersWithChildrenAndGroups) {
  queue top;
  initqueue(&top);
  Tree t;
  t.Add(&top, kKindShape, "s");
  cruiser* L = t.Add(&top, kKindPixelLayer, "L");
  t.Add(Tree::Children(L), kKindShape, "a");
  t.Add(Tree::Children(L), kKindShape, "b");
  cruiser* G = t.Add(&top, kKindGroup, "G");
  t.Add(Tree::Children(G), kKindShape, "c");
  t.Add(Tree::Children(G), kKindShape, "d");
  t.Add(&top, kKindShape, "e");

  EXPECT_EQ(Walk(&top, false, true), "s L a b c d e");
  EXPECT_EQ(Walk(&top, true, true), "s L a b G c d e");
  EXPECT_EQ(Walk(&top, false, false), "e d c b a L s");
  EXPECT_EQ(Walk(&top, true, false), "e G d c L b a L s");

  // Levels are stamped on the way forwards.
  Walk(&top, true, true);
  EXPECT_EQ(L->shown, 1);
  EXPECT_EQ(G->shown, 1);
  // Levels count from 1 at the top list, so c, one step inside G, has 2.
  EXPECT_EQ(first_in<cruiser>(Tree::Children(G))->shown, 2);
}

TEST(CruiserIteratorTest, EmptyListsAndEmptyLayers) {
  queue top;
  initqueue(&top);
  EXPECT_EQ(Walk(&top, true, true), "");
  EXPECT_EQ(Walk(&top, true, false), "");
  Tree t;
  t.Add(&top, kKindPixelLayer, "L");  // no children: a leaf
  t.Add(&top, kKindGroup, "G");      // empty group
  EXPECT_EQ(Walk(&top, false, true), "L");
  EXPECT_EQ(Walk(&top, true, true), "L G");
  EXPECT_EQ(Walk(&top, false, false), "L");
}

// The iterator's selected flag is not simply that of the node just given. Here each child's own
// flag is the opposite of its parent's, so the expected values show which of the two was taken.
TEST(CruiserIteratorTest, SelectedFlagFollowsTheEnclosingLayerAndClosedGroups) {
  queue top;
  initqueue(&top);
  Tree t;
  cruiser* L = t.Add(&top, kKindPixelLayer, "L");
  L->selected = 1;
  t.Add(Tree::Children(L), kKindShape, "a");  // not selected, inside a selected layer
  cruiser* G = t.Add(&top, kKindGroup, "G");
  G->open = 0;
  G->selected = 0;
  cruiser* c = t.Add(Tree::Children(G), kKindShape, "c");
  c->selected = 1;

  CruiserIterator it(&top, false, true);
  EXPECT_EQ(it.next_item(), L);
  EXPECT_EQ(it.selected, 1);
  it.next_item();  // a: the flag of its layer stays
  EXPECT_EQ(it.selected, 1);
  EXPECT_EQ(it.next_item(), c);  // inside a closed group: the group's flag
  EXPECT_EQ(it.selected, 0);
  EXPECT_EQ(it.next_item(), nullptr);
}

// The loop nests g0 to g15, so "deep" lies inside sixteen groups. The walk does not skip the
// branch that is too deep: it ends there, and "after" in the top list is not reached either.
TEST(CruiserIteratorTest, AGroupSixteenLevelsDownEndsTheWalk) {
  queue top;
  initqueue(&top);
  Tree t;
  queue* list = &top;
  for (int i = 0; i < 16; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "g%d", i);
    cruiser* g = t.Add(list, kKindGroup, name);
    g->open = 1;
    list = Tree::Children(g);
  }
  t.Add(list, kKindShape, "deep");
  t.Add(&top, kKindShape, "after");
  EXPECT_EQ(Walk(&top, false, true), "");
}

TEST(CompositeStateTest, MethodRanges) {
  // A known value first, so that the refused calls can be seen to leave it alone. Methods run from
  // 0 to 25, depth methods from 0 to 3.
  algorithm = 3;
  EXPECT_FALSE(SetAlgorithm(26));
  EXPECT_FALSE(SetAlgorithm(-1));
  EXPECT_EQ(GetAlgorithm(), 3);
  EXPECT_TRUE(SetAlgorithm(25));
  EXPECT_EQ(GetAlgorithm(), 25);
  EXPECT_TRUE(SetAlgorithm(0));
  EXPECT_FALSE(SetDepthAlgorithm(4));
  EXPECT_FALSE(SetDepthAlgorithm(-1));
  EXPECT_TRUE(SetDepthAlgorithm(3));
  EXPECT_EQ(depth_algorithm, 3);
  depth_algorithm = 0;
  // The second argument counts only when the first is true: it chooses between 1 and 2.
  EXPECT_EQ(protect_mode(true, true), 1);
  EXPECT_EQ(protect_mode(true, false), 2);
  EXPECT_EQ(protect_mode(false, true), 0);
  EXPECT_EQ(protect_mode(false, false), 0);
}

class LayerCompositingTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_TRUE(composite_init());
  }
};

TEST_F(LayerCompositingTest, CompositeInitLaysTheRowsOutInTwoApplicationBlocks) {
  // Counted from itembuf, the rows start at 0, 16384, 32769 and 49154 elements.
  EXPECT_EQ(itembuf2, itembuf + 16384);
  EXPECT_EQ(itemdepth, itembuf2 + 16385);
  EXPECT_EQ(lastitemdepth, itemdepth + 16385);
  EXPECT_EQ(lastitemrow, -1);
  // One more block may be allocated, so composite_init gets its first and must report failure for
  // the second.
  allocation_limit = blocks.size() + 1;  // the second block is refused
  EXPECT_FALSE(composite_init());
}

TEST_F(LayerCompositingTest, FloatCombineSetupMapsTheLayerSettings) {
  layer* l = make_picture_scrap(10, 10, 0xFF000000);
  ASSERT_NE(l, nullptr);
  l->composite_mode = 12;
  // Zero opacity decides the procedure even though method 12 is set.
  l->opacity = 0;
  float_combine_setup(l, false);
  EXPECT_EQ(RIP_instance()->GetFloatCombineProc(), &RIP_fc_zero_opacity);
  l->opacity = 0xFFFF;
  l->composite_mode = 0;
  l->masked = 1;
  float_combine_setup(l, false);
  EXPECT_EQ(RIP_instance()->GetFloatCombineProc(), &RIP_fc_max_mask_flat);
  l->positional = 1;
  l->inverted = 1;
  // Less than full opacity moves the choice from the max family to the opacity family, and the
  // value itself must reach the RIP instance.
  l->opacity = 0x8000;
  float_combine_setup(l, false);
  EXPECT_EQ(RIP_instance()->GetFloatCombineProc(), &RIP_fc_opacity_mask_inv);
  EXPECT_EQ(RIP_instance()->GetFloatCombineOpacity(), 0x8000);
  // Method 7 keeps what was installed.
  l->composite_mode = 7;
  float_combine_setup(l, false);
  EXPECT_EQ(RIP_instance()->GetFloatCombineProc(), &RIP_fc_opacity_mask_inv);
  // Method 7 and masked are both still set, yet the view mask procedure is installed. Opacity is
  // still 0x8000, so it is the form without max.
  l->view_mask = 1;
  float_combine_setup(l, false);
  EXPECT_EQ(RIP_instance()->GetFloatCombineProc(), &RIP_fc_viewmask_flat);
  l->Dispose();
}

// Each layer flag reaches its own place in the choice: opacity family at full opacity (max), layer mask
// variant from masked and invert_mask (unmask, mask, invmask), backdrop variant from positional and
// inverted (flat, norm, inv), the alpha form only for masked, not inverted, flat with alpha, and the view
// mask only without alpha.
TEST_F(LayerCompositingTest, FloatCombineSetupTakesEachLayerFlagForItsOwnRole) {
  using Proc = void (*)(UInt32*, const UInt32*, SInt16);
  struct Case {
    const char* what;
    UInt8 masked, invert_mask, positional, inverted, view_mask;
    bool alpha;
    Proc expected;
  };
  // All rows run at full opacity with method 0. The alpha form still belongs to the opacity
  // family, as there is no max name for it here. The last row sets masked and view_mask together:
  // with alpha the view mask gives way and the result is that of "masked with alpha".
  const Case cases[] = {
      {"no flag", 0, 0, 0, 0, 0, false, &RIP_fc_max_unmask_flat},
      {"masked", 1, 0, 0, 0, 0, false, &RIP_fc_max_mask_flat},
      {"masked, inverted mask", 1, 1, 0, 0, 0, false, &RIP_fc_max_invmask_flat},
      {"inverted mask alone", 0, 1, 0, 0, 0, false, &RIP_fc_max_unmask_flat},
      {"positional", 0, 0, 1, 0, 0, false, &RIP_fc_max_unmask_norm},
      {"inverted alone", 0, 0, 0, 1, 0, false, &RIP_fc_max_unmask_flat},
      {"positional, inverted", 0, 0, 1, 1, 0, false, &RIP_fc_max_unmask_inv},
      {"masked, positional", 1, 0, 1, 0, 0, false, &RIP_fc_max_mask_norm},
      {"masked, inverted mask, positional, inverted", 1, 1, 1, 1, 0, false, &RIP_fc_max_invmask_inv},
      {"masked with alpha", 1, 0, 0, 0, 0, true, &RIP_fc_opacity_mask_flat_alpha},
      {"masked, inverted mask with alpha", 1, 1, 0, 0, 0, true, &RIP_fc_max_invmask_flat},
      {"masked, positional with alpha", 1, 0, 1, 0, 0, true, &RIP_fc_max_mask_norm},
      {"alpha alone", 0, 0, 0, 0, 0, true, &RIP_fc_max_unmask_flat},
      {"view mask", 0, 0, 0, 0, 1, false, &RIP_fc_max_viewmask_flat},
      {"view mask with alpha", 1, 0, 0, 0, 1, true, &RIP_fc_opacity_mask_flat_alpha},
  };
  layer* l = make_picture_scrap(10, 10, 0xFF000000);
  ASSERT_NE(l, nullptr);
  l->opacity = 0xFFFF;
  l->composite_mode = 0;
  // One layer serves all rows, so every flag is written each time; otherwise a flag from the row
  // before would leak into the next.
  for (const Case& c : cases) {
    l->masked = c.masked;
    l->invert_mask = c.invert_mask;
    l->positional = c.positional;
    l->inverted = c.inverted;
    l->view_mask = c.view_mask;
    float_combine_setup(l, c.alpha);
    EXPECT_EQ(RIP_instance()->GetFloatCombineProc(), c.expected) << c.what;
  }
  l->Dispose();
}

TEST_F(LayerCompositingTest, CompositedRowOfVisibleAndHiddenCanvas) {
  canvas* c = MakeCanvas(20, 300);
  ASSERT_NE(c, nullptr);
  std::vector<UInt32> row(300);
  // The top byte, which holds the mask, is cleared, so the words can be compared whole with the
  // output.
  for (int x = 0; x < 300; ++x) row[x] = Pattern(5, x) & 0x00FFFFFF;
  RIP_pb_put(c->image, 5, 0, 300, row.data());

  std::vector<UInt32> out(290, 0);
  // Columns 10 to 309 would overrun; 290 pixels from column 10 end exactly at the canvas width of
  // 300, so out[x] is row[x + 10].
  pb_get_composited(c, 5, 10, 290, out.data(), false, false, true);
  for (int x = 0; x < 290; ++x) ASSERT_EQ(out[x], row[x + 10]) << x;

  // A hidden canvas gives 0xFFFFFFFF in every word, whatever its pixels hold.
  c->attributes |= kCruiserHidden;
  pb_get_composited(c, 5, 10, 290, out.data(), false, false, true);
  for (UInt32 w : out) ASSERT_EQ(w, 0xFFFFFFFFu);
  c->Dispose();
}

TEST_F(LayerCompositingTest, ImpastoRowsComeFromTheDepthPlaneAndAreKeptForTheNextRow) {
  canvas* c = MakeCanvas(20, 300);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(picture_database::new_database(c->depth_db, c, 300, 20, 0x8000, tile_data_depth, true, 0, 65535));
  for (int y = 0; y < 20; ++y) {
    std::vector<UInt32> depth(300);
    // The value encodes its position: row 3, column 9 holds 3009, so a wrong row or column shows
    // in the number.
    for (int x = 0; x < 300; ++x) depth[x] = static_cast<UInt32>(y * 1000 + x);
    RIP_pb_put(c->depth_db, static_cast<SInt16>(y), 0, 300, depth.data());
  }
  c->show_impasto = 1;
  c->emap = new CEmap();
  std::vector<UInt32> out(100);
  pb_get_composited(c, 3, 10, 100, out.data(), false, false, true);
  EXPECT_EQ(lastitemrow, 3);
  // The depth row starts one column left of the request, 10 - 1 = 9. Element 100 is therefore
  // column 109, with depth 3109.
  EXPECT_EQ(lastitemcol, 9);
  // After the swap the held row is row 3 from column 9; the canvas's own depth carries coverage 255.
  EXPECT_EQ(lastitemdepth[0], 0xFF000000u | 3009u);
  EXPECT_EQ(lastitemdepth[100], 0xFF000000u | 3109u);
  EXPECT_EQ(itemdepth[0], 0xFF000000u | 2009u);  // the row above, read for this call
  // Row 4 follows the held row 3, which now serves as the row above. After the swap itemdepth has
  // row 3 and lastitemdepth row 4.
  pb_get_composited(c, 4, 10, 100, out.data(), false, false, true);
  EXPECT_EQ(lastitemdepth[0], 0xFF000000u | 4009u);
  EXPECT_EQ(itemdepth[0], 0xFF000000u | 3009u);
  c->Dispose();
}

TEST_F(LayerCompositingTest, ItemMaskValueAndCompositeMenu) {
  canvas* c = MakeCanvas(20, 20);
  ASSERT_NE(c, nullptr);
  canvas::main_buffer = c;
  EXPECT_EQ(get_item_mask_value(), 0);

  shape* s = new shape();
  s->kind = kKindShape;
  // A shape is no layer: the result is 0 and local_item_protect keeps the 7 set beforehand.
  c->current_floater = s;
  local_item_protect = 7;
  EXPECT_EQ(get_item_mask_value(), 0);
  EXPECT_EQ(local_item_protect, 7);

  layer* l = make_picture_scrap(10, 10, 0xFF000000);
  // A mask that is on and inverted gives 2, and the call also sets the two local_item globals.
  l->masked = 1;
  l->invert_mask = 1;
  c->current_floater = l;
  EXPECT_EQ(get_item_mask_value(), 2);
  EXPECT_EQ(local_item_protect, 1);
  EXPECT_EQ(local_item_inverted, 1);

  // The menu's choice travels through the global algorithm, so it is set before the response,
  // which copies it into the current layer and marks the canvas as changed.
  ASSERT_TRUE(SetAlgorithm(13));
  respond_composite_menu();
  EXPECT_EQ(l->composite_mode, 13);
  EXPECT_TRUE(c->changes);

  c->current_floater = s;
  set_composite_method(17);
  EXPECT_EQ(composite_method, 17);
  set_composite_method(-4);  // refused: nothing changes
  EXPECT_EQ(composite_method, 17);
  EXPECT_EQ(GetAlgorithm(), 17);

  // The canvas must let go of the floater before the layer and the shape are deleted. The globals
  // go back to 0 for later tests.
  c->current_floater = nullptr;
  SetAlgorithm(0);
  composite_method = 0;
  l->Dispose();
  delete s;
  c->Dispose();
}
