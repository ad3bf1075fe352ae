// Friskets: orientation, bounds, copying and freeing, the packed form, list traversal and the
// picture-level operations.
#include <cstring>
#include <string>
#include <vector>

#include "engine/picture/selection/frisket_render.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/selection/marquee.h"
#include "engine/picture/tests/frisket_shapes.h"
#include "engine/picture/tests/model_fixture.h"

using namespace frisket_shapes;

namespace {

// Reads a 32-bit word at a byte offset into the handle's block, in the machine's own byte order.
// Copying the bytes avoids any demand on alignment.
UInt32 Word(Handle h, SInt32 offset) {
  UInt32 v;
  std::memcpy(&v, *h + offset, 4);
  return v;
}

// Converts 16.16 fixed coordinates back to pixels. The loop runs to point_count inclusive, so the
// closing entry is part of what gets compared.
std::vector<std::pair<double, double>> Points(const frisket* f) {
  std::vector<std::pair<double, double>> out;
  for (int i = 0; i <= f->point_count; ++i)
    out.emplace_back(f->point_array()[i].x / 65536.0, f->point_array()[i].y / 65536.0);
  return out;
}

// Refuses `refuse_count` handle requests from the `refuse_from`-th on (counting from 1).
int requests = 0, refuse_from = 0, refuse_count = 0;
// Stands in for NewHandle through the frisket_detail::new_handle hook. The counter keeps running
// between calls, so it has to be zeroed before each use.
Handle RefusingNewHandle(SInt32 size) {
  ++requests;
  if (requests >= refuse_from && requests < refuse_from + refuse_count) return nullptr;
  return NewHandle(size);
}

class FrisketRecord : public ::testing::Test {
 protected:
  // Puts the allocator back even when a test stops early, so that a refusing one does not leak
  // into the next test.
  void TearDown() override {
    frisket_detail::new_handle = &NewHandle;
  }
};

}  // namespace

TEST_F(FrisketRecord, OrientationFollowsTheSignedArea) {
  frisket* square = Box(0, 0, 10, 10);  // right, down, left, up
  // With y growing downwards, right, down, left, up counts as orientation 0 and the reverse as 1.
  EXPECT_EQ(pts_ort(square), 0);
  rev_pts(square);
  EXPECT_EQ(pts_ort(square), 1);
  EXPECT_EQ(Points(square).front(), Points(square).back());  // still closed

  frisket* line = Polygon({{0, 0}, {5, 5}, {10, 10}});  // all on one line: area sum 0
  // An area sum of 0 falls on the side of 1, so lines and friskets with no points get a definite
  // answer too.
  EXPECT_EQ(pts_ort(line), 1);
  frisket empty;
  EXPECT_EQ(pts_ort(&empty), 1);
  freefrisket(square);
  freefrisket(line);
}

TEST_F(FrisketRecord, OrientingAnOutlineTurnsItsHoleTheOtherWay) {
  frisket* outline = Box(0, 0, 20, 20);
  frisket* hole = Box(5, 5, 15, 15);
  AddChild(outline, hole);
  // Both squares start at 0. Asking for 1 reverses the outline and leaves the hole at 0, which is
  // already the opposite way.
  EXPECT_EQ(orient_frisket(outline, 1), 1);
  EXPECT_EQ(pts_ort(outline), 1);
  EXPECT_EQ(pts_ort(hole), 0);
  freefrisket(outline);
}

TEST_F(FrisketRecord, BoundsSkipTheClosingEntryAndCoverChildren) {
  frisket* f = Polygon({{3, 4}, {9, 1}, {7, 12}});
  f->point_array()[3] = {Fx(-50), Fx(-50)};  // the closing entry is not read
  frisket* child = Box(1, 1, 2, 2);
  // Linked directly because AddChild would compute the bounds at once. The child's left bound is
  // then spoiled so that the call below has something to correct.
  insqueue(f->children.prev, &child->link);
  child->bounds[0] = 0;
  EXPECT_FALSE(frisket_bounds(f));
  // Bounds are left, top, right, bottom. The left side stays 3 although the child reaches to 1, so
  // the parent's bounds come from its own points.
  EXPECT_EQ(f->bounds[0], Fx(3));
  EXPECT_EQ(f->bounds[1], Fx(1));
  EXPECT_EQ(f->bounds[2], Fx(9));
  EXPECT_EQ(f->bounds[3], Fx(12));
  EXPECT_EQ(child->bounds[0], Fx(1));  // recomputed with its parent

  frisket group;
  group.is_group = 1;
  // The result is true when there is nothing to bound, as in a group with no members, and false
  // above where points were found.
  EXPECT_TRUE(frisket_bounds(&group));
  freefrisket(f);
}

TEST_F(FrisketRecord, CurveOnlyFrisketIsLeftWithAnEmptyPolygon) {
  frisket* f = new frisket;
  f->flags = kFrisketStale | kFrisketNotRendered | kFrisketActive;
  f->curve_count = 2;
  // Handles hold one entry more than the count, for curves as for points: 2 curves need 3 entries
  // of 28 bytes.
  f->curves = NewHandle(3 * 28);
  bezier_to_frisket(f);
  ASSERT_NE(f->points, nullptr);
  // A handle exists even though no points came out, so later code can tell an empty polygon from a
  // missing one.
  EXPECT_EQ(f->point_count, 0);
  EXPECT_EQ(f->flags, kFrisketActive);  // stale and not-rendered cleared, pin restored
  freefrisket(f);
}

TEST_F(FrisketRecord, CopyIsDeepWithItsOwnHandles) {
  frisket* f = Box(0, 0, 8, 6, kFrisketActive | kFrisketLocked | kFrisketSubtract);
  f->name = TKdStringUTF8("Lake");
  f->feather = Fx(2.5);
  f->curve_count = 1;
  f->curves = NewHandle(2 * 28);
  std::memset(*f->curves, 7, 2 * 28);
  AddChild(f, Box(1, 1, 3, 3));
  AddChild(f, Box(4, 1, 6, 3));

  frisket* copy = copyfrisket(f);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->points, f->points);
  EXPECT_NE(copy->curves, f->curves);
  EXPECT_EQ(Points(copy), Points(f));
  EXPECT_EQ(std::memcmp(*copy->curves, *f->curves, 28), 0);
  // The locked flag is the one left out: a copy of a locked frisket can be edited.
  EXPECT_EQ(copy->flags, kFrisketActive | kFrisketSubtract);
  EXPECT_EQ(copy->feather, Fx(2.5));
  EXPECT_EQ(std::string(copy->name.GetUTF8()), "Lake");
  ASSERT_EQ(countqueue(&copy->children), 2);
  // The children keep their order: the one starting at 1 comes first and the one at 4 last.
  frisket* first = frisket_of(copy->children.next);
  EXPECT_EQ(first->bounds[0], Fx(1));
  EXPECT_NE(first, frisket_of(f->children.next));
  EXPECT_EQ(frisket_of(copy->children.prev)->bounds[0], Fx(4));
  // Each owns its handles: freeing both frees each handle once (the sanitizer checks).
  freefrisket(f);
  freefrisket(copy);
}

TEST_F(FrisketRecord, CopyOfAGroupHoldsOnlyItsMembers) {
  frisket* group = new frisket;
  group->is_group = 1;
  group->open = 1;
  AddChild(group, Box(0, 0, 2, 2));
  AddChild(group, Box(5, 5, 7, 7));
  frisket* copy = copyfrisket(group);
  ASSERT_NE(copy, nullptr);
  // A group has no outline of its own, so the copy must not be given handles for one.
  EXPECT_EQ(copy->points, nullptr);
  EXPECT_EQ(copy->curves, nullptr);
  EXPECT_TRUE(emptyqueue(&copy->blocks));
  EXPECT_EQ(countqueue(&copy->children), 2);
  freefrisket(group);
  freefrisket(copy);
}

TEST_F(FrisketRecord, FailedCopyLeavesNothingBehind) {
  frisket* f = Box(0, 0, 8, 6);
  AddChild(f, Box(1, 1, 3, 3));
  AddChild(f, Box(4, 1, 6, 3));
  // A handle is asked for at most twice, the second time after a refusal, so refusing one request
  // is survived and refusing two in a row is not. Requests run parent, first child, second child:
  // refusing 3 and 4 fails on the last child, after two outlines have already been made and must
  // be given back.
  frisket_detail::new_handle = &RefusingNewHandle;
  struct Case {
    int from, count;
    bool copied;
  } cases[] = {
      {1, 1, true},    // the parent's points are had on the second try
      {1, 2, false},   // the parent's points cannot be had
      {2, 2, false},   // the first child's points cannot be had
      {3, 2, false},   // the second child's points cannot be had
  };
  for (const Case& c : cases) {
    requests = 0;
    refuse_from = c.from;
    refuse_count = c.count;
    frisket* copy = copyfrisket(f);
    EXPECT_EQ(copy != nullptr, c.copied) << c.from << "+" << c.count;
    // The copy is null in three of the four cases, so freefrisket has to accept null.
    freefrisket(copy);  // whatever was made is gone: the sanitizer reports a leak otherwise
  }
  freefrisket(f);
}

TEST_F(FrisketRecord, PackedNameFieldsAreRoundedToWords) {
  struct Case {
    const char* name;
    // Bytes taken by the name: one length byte plus the characters, rounded up to a multiple of 4.
    // "abc" needs 1 + 3 = 4, "abcd" needs 5 and takes 8, "abcdefgh" needs 9 and takes 12. An empty
    // name takes no field at all, not even a length byte.
    SInt32 field;
  } cases[] = {{"", 0}, {"abc", 4}, {"abcd", 8}, {"abcdefg", 8}, {"abcdefgh", 12}};
  for (const Case& c : cases) {
    frisket* f = Box(0, 0, 2, 2);  // 4 points, 5 entries
    f->name = TKdStringUTF8(c.name);
    Handle h = pack_a_frisket(f, false);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Word(h, 0), 0x46534B54u);
    EXPECT_EQ(Word(h, 4), 1u);
    // The block starts with 12 bytes, and this word gives the offset of the record that follows
    // them. The record has 28 fixed bytes, then the name, the curves and the points.
    EXPECT_EQ(Word(h, 8), 12u);
    EXPECT_EQ(Word(h, 12), 5u) << c.name;
    // Offsets count from the start of the block, so the 12 leading bytes are included here,
    // whereas calculate_packed_frisket_size leaves them out.
    EXPECT_EQ(Word(h, 16), static_cast<UInt32>(12 + 28 + c.field)) << c.name;
    // This bit tells a reader whether a name field follows, since the record holds no length for
    // it elsewhere.
    EXPECT_EQ((Word(h, 20) & 0x40000000u) != 0, c.field > 0) << c.name;
    EXPECT_EQ(calculate_packed_frisket_size(f, false), 28 + c.field + 40) << c.name;
    if (c.field > 0) {
      EXPECT_EQ(static_cast<unsigned char>((*h)[40]), std::strlen(c.name));
      EXPECT_EQ(std::memcmp(*h + 41, c.name, std::strlen(c.name)), 0);
    }
    // The 5 entries of 8 bytes include the closing point, which is why 40 bytes follow for 4
    // points.
    EXPECT_EQ(std::memcmp(*h + 40 + c.field, *f->points, 40), 0);
    DisposeHandle(h);
    freefrisket(f);
  }
}

TEST_F(FrisketRecord, CurvesOnlyPackingDropsThePointsButKeepsTheirOffset) {
  frisket* f = Box(0, 0, 2, 2, kFrisketActive | kFrisketNonzero | kFrisketSubtract);
  f->curve_count = 2;
  f->curves = NewHandle(3 * 28);
  std::memset(*f->curves, 0x5A, 3 * 28);
  f->depth = 3;
  f->marker = -1;
  f->feather = Fx(1.5);
  Handle h = pack_a_frisket(f, true);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Word(h, 12), 0u);                      // no point entries
  // 96 is where the points would have begun. A reader has to go by the zero entry count and not by
  // the offset.
  EXPECT_EQ(Word(h, 16), 12u + 28 + 56);           // the offset is written all the same
  EXPECT_EQ(Word(h, 20), 0x80000000u | 0x02000000u | 0x00800000u);
  EXPECT_EQ(Word(h, 24), 3u);
  EXPECT_EQ(Word(h, 28), 0xFFFFu);                 // marker, zero-extended
  EXPECT_EQ(Word(h, 32), static_cast<UInt32>(Fx(1.5)));
  EXPECT_EQ(Word(h, 36), 2u);
  // Two curves take 56 bytes although the handle holds 84: the extra closing entry is not packed.
  EXPECT_EQ(calculate_packed_frisket_size(f, true), 28 + 56);
  DisposeHandle(h);
  freefrisket(f);
}

TEST_F(FrisketRecord, PackedGroupListsItsMembersRecords) {
  frisket* group = new frisket;
  group->is_group = 1;
  group->open = 1;
  AddChild(group, Box(0, 0, 1, 1));           // 28 + 40 bytes
  AddChild(group, Polygon({{0, 0}, {3, 0}, {0, 3}}));  // 28 + 32 bytes
  frisket* nothing = new frisket;             // no polygon, no curves: packs to nothing
  insqueue(group->children.prev, &nothing->link);
  Handle h = pack_a_frisket(group, false);
  ASSERT_NE(h, nullptr);
  // After its 28 fixed bytes a group has one 4-byte offset for each member, then the members'
  // records.
  const SInt32 group_size = 28 + 4 * 3;
  EXPECT_EQ(calculate_packed_frisket_size(group, false), group_size + 68 + 60);
  EXPECT_EQ(Word(h, 12), 0u);
  // The low bits hold the member count, 3, which includes the member that packs to nothing.
  EXPECT_EQ(Word(h, 20), 3u | 0x10000000u | 0x20000000u);
  const UInt32 first = Word(h, 24), second = Word(h, 28), third = Word(h, 32);
  // The group is 40 bytes, so the records start at 12 + 40 = 52, the second at 52 + 68 = 120 and
  // the third offset is 120 + 60 = 180, which is also the end of the block.
  EXPECT_EQ(first, static_cast<UInt32>(12 + group_size));
  EXPECT_EQ(second, first + 68);
  EXPECT_EQ(third, second + 60);  // points at whatever follows
  EXPECT_EQ(Word(h, first), 5u);
  EXPECT_EQ(Word(h, first + 4), first + 28);
  EXPECT_EQ(Word(h, second), 4u);
  DisposeHandle(h);
  freefrisket(group);
}

namespace {

std::vector<std::pair<frisket*, int>> visits;
// Visitor that notes the frisket and its running index. It returns 0, which lets the traversal go
// on. Visitors are plain functions, so their results go through file-level variables that must be
// cleared before a run.
SInt16 Record(frisket* f, SInt16 index, SInt16) {
  visits.emplace_back(f, index);
  return 0;
}
frisket* stop_at = nullptr;
// Returns 1 at the chosen frisket, which ends the traversal there.
SInt16 StopAt(frisket* f, SInt16, SInt16) { return f == stop_at ? 1 : 0; }

}  // namespace

TEST_F(FrisketRecord, TraversalRunsFromTheLastFrisketAndIntoOpenGroups) {
  picture p;
  frisket* a = Box(0, 0, 1, 1);
  frisket* group = new frisket;
  group->is_group = 1;
  group->open = 1;
  frisket* m1 = Box(0, 0, 1, 1);
  frisket* m2 = Box(0, 0, 1, 1);
  AddChild(group, m1);
  AddChild(group, m2);
  frisket* closed = new frisket;
  closed->is_group = 1;
  AddChild(closed, Box(0, 0, 1, 1));
  frisket* z = Box(0, 0, 1, 1);
  for (frisket* f : {a, group, closed, z}) Append(&p.friskets, f);

  visits.clear();
  // Has to precede each run, since the counters and the abort state are shared between traversals.
  fri_list_traverse_init();
  fri_list_traverse(&p, &Record, 2);
  EXPECT_EQ(fri_list_traverse_term(), 6);
  // The list is walked from its tail. A group is visited before its members, and those run from
  // last to first as well. The closed group counts itself but hides its member, so 7 friskets give
  // 6 visits.
  const std::vector<std::pair<frisket*, int>> expected{{z, 0}, {closed, 1}, {group, 2}, {m2, 3}, {m1, 4}, {a, 5}};
  EXPECT_EQ(visits, expected);
  // The third argument is the depth given to the top level; members of an open group get one more.
  EXPECT_EQ(z->depth, 2);
  EXPECT_EQ(m1->depth, 3);

  stop_at = m1;
  fri_list_traverse_init();
  fri_list_traverse(&p, &StopAt, 0);
  EXPECT_TRUE(fri_aborted);
  // After an abort the result is the index of the frisket that stopped the run: m1 comes after z,
  // closed, group and m2, so it is 4.
  EXPECT_EQ(fri_list_traverse_term(), 4);
  EXPECT_EQ(fri_containing_fri, group);
  // The container is either a group or the picture, never both: for a member the picture pointer
  // is null, and for the top-level frisket below the group pointers are.
  EXPECT_EQ(fri_containing_pic, nullptr);
  EXPECT_EQ(fri_outermost_fri, group);

  stop_at = z;
  fri_list_traverse_init();
  fri_list_traverse(&p, &StopAt, 0);
  EXPECT_EQ(fri_list_traverse_term(), 0);
  EXPECT_EQ(fri_containing_pic, &p);
  EXPECT_EQ(fri_containing_fri, nullptr);
  EXPECT_EQ(fri_outermost_fri, nullptr);
}

namespace {

// Runs picture-level operations on an unselected canvas 30 rows high and 40 columns wide. Friskets
// appended to the canvas's own list are left to dispose_picture.
class FrisketPicture : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    c = MakeCanvas(30, 40, 0xFF102030);  // nothing selected
    ASSERT_NE(c, nullptr);
  }
  void TearDown() override {
    // A test may have made this canvas the main buffer, so the pointer is cleared before the
    // canvas goes and cannot dangle.
    canvas::main_buffer = nullptr;
    dispose_picture(c);
    ModelTest::TearDown();
  }

  static UInt32 Mask(picture* p, int y, int x) {
    return p->image->GetPixel(static_cast<SInt16>(y), static_cast<SInt16>(x)) >> 24;
  }
  static void Fill(picture* p, UInt32 pixel) {
    std::vector<UInt32> row(static_cast<size_t>(p->width), pixel);
    for (int y = 0; y < p->height; ++y) p->image->pb_put(static_cast<SInt16>(y), 0, p->width, row.data());
  }

  canvas* c = nullptr;
};

}  // namespace

TEST_F(FrisketPicture, ClearingIsClampedToThePicture) {
  Fill(c, 0x00ABCDEF);  // all selected
  // Top -5 becomes 0 and right 60 becomes 40, and the caller's rectangle is changed to match. Only
  // rows 0 to 9 and columns 30 to 39 lose their selection.
  Rect r{-5, 30, 10, 60};
  clear_friskets(c, &r, true);
  ExpectRect(r, 0, 30, 10, 40);
  EXPECT_EQ(c->image->GetPixel(0, 30), 0xFFABCDEFu);  // colour kept
  EXPECT_EQ(Mask(c, 9, 39), 255u);
  EXPECT_EQ(Mask(c, 10, 39), 0u);
  EXPECT_EQ(Mask(c, 0, 29), 0u);

  Rect outside{0, 50, 10, 60};
  clear_friskets(c, &outside, false);  // clamped to an empty width: nothing happens
  // The right side is clamped to 40 while left stays 50, so the rectangle comes back inverted.
  // Callers cannot rely on left being at most right.
  ExpectRect(outside, 0, 50, 10, 40);
}

TEST_F(FrisketPicture, ChangeFrisketsRendersTheActiveOnesAndTracesTheMarquee) {
  canvas::main_buffer = c;
  c->has_rect_selection = 1;
  Append(&c->friskets, Box(2, 3, 12, 8));
  Append(&c->friskets, Box(20, 20, 25, 26, kFrisketActive | kFrisketNotRendered));  // skipped
  Append(&c->friskets, Box(30, 1, 35, 2, 0));                                       // not active
  change_friskets(c);
  // The rectangle comes from the first box alone. Were the skipped ones counted, it would reach to
  // row 26 or column 35.
  ExpectRect(c->marquee_rect, 3, 2, 8, 12);
  ExpectRect(c->selection_rect, 3, 2, 8, 12);
  EXPECT_EQ(c->frisket_flag1, 1);
  EXPECT_EQ(c->selection_in_mask, 0);
  EXPECT_TRUE(c->changes);
  EXPECT_EQ(Mask(c, 3, 2), 0u);
  EXPECT_EQ(Mask(c, 22, 22), 255u);
  EXPECT_EQ(Mask(c, 1, 31), 255u);
  EXPECT_FALSE(emptyqueue(&c->marquee_edges));

  // Rendering again first clears the old selection.
  frisket* moved = frisket_of(c->friskets.next);
  // Moves the closing entry along with the others, or the outline would no longer be closed. The
  // stored bounds do not follow edits of the points and are recomputed next.
  for (int i = 0; i <= moved->point_count; ++i) moved->point_array()[i].x += Fx(20);
  frisket_bounds(moved);
  change_friskets(c);
  // The old place must be unselected again: rendering only adds to the mask, so without the
  // clearing both places would be selected.
  EXPECT_EQ(Mask(c, 3, 2), 255u);
  EXPECT_EQ(Mask(c, 3, 22), 0u);
  ExpectRect(c->marquee_rect, 3, 22, 8, 32);
  invalidate_marquee(nullptr, &c->marquee_edges);
}

TEST_F(FrisketPicture, QueueBoundsSkipFrisketsThatWriteNothing) {
  queue list;
  initqueue(&list);
  Append(&list, Box(50, 50, 60, 60));  // wholly right of the picture
  // Starts with values other than 0, so the zeros checked after the call must have been written by
  // it.
  Rect out{1, 1, 1, 1};
  render_frisket_queue(c, &list, &out);
  ExpectRect(out, 0, 0, 0, 0);

  Append(&list, Box(4, 4, 6, 6));
  Append(&list, Box(-20, 40, -10, 45));  // wholly above and left
  render_frisket_queue(c, &list, &out);
  // A frisket that writes nothing reports 0, 0, 0, 0. Joining that to the union would pull top and
  // left from 4 down to 0.
  ExpectRect(out, 4, 4, 6, 6);
  free_frisket_queue(&list);
}

TEST_F(FrisketPicture, FloatingLayerGetsAFrisketCoveringIt) {
  layer* l = make_picture_scrap(12, 16, 0xFF000000);
  ASSERT_NE(l, nullptr);
  // The counter is global and shared by the tests, so it is set to a known value; the name takes 7
  // and leaves 8 for the next frisket.
  frisket_ord = 7;
  force_floating_frisket(c, l);
  ASSERT_EQ(countqueue(&l->friskets), 1);
  frisket* f = frisket_of(l->friskets.next);
  EXPECT_EQ(f->flags, 0x2002);
  EXPECT_EQ(f->point_count, 4);
  // The outline runs along the edges of the layer, which is 12 rows by 16 columns, so the right
  // bound is 16 and the bottom 12.
  EXPECT_EQ(f->bounds[2], Fx(16));
  EXPECT_EQ(f->bounds[3], Fx(12));
  EXPECT_EQ(std::string(f->name.GetUTF8()), "Path 7");
  EXPECT_EQ(frisket_ord, 8);
  EXPECT_EQ(l->masked, 1);
  EXPECT_EQ(c->floating_selection[0], 1);
  EXPECT_EQ(c->floating_selection[1], 0);
  ExpectRect(l->marquee_rect, 0, 0, 12, 16);
  // Opposite corners are both 0: the new frisket has also been rendered, and the layer is selected
  // from edge to edge.
  EXPECT_EQ(Mask(l, 0, 0), 0u);
  EXPECT_EQ(Mask(l, 11, 15), 0u);

  // Friskets present or the own mask in effect: nothing changes.
  force_floating_frisket(c, l);
  EXPECT_EQ(countqueue(&l->friskets), 1);
  layer* masked = make_picture_scrap(4, 4, 0xFF000000);
  // This layer has no friskets either, so only the masked flag can be what stops the call. Its
  // mask stays at 255.
  masked->masked = 1;
  force_floating_frisket(c, masked);
  EXPECT_TRUE(emptyqueue(&masked->friskets));
  EXPECT_EQ(Mask(masked, 0, 0), 255u);
  dispose_picture(l);
  dispose_picture(masked);
}

TEST_F(FrisketPicture, StartUpMakesTheEntryFrisketWithNumberedNames) {
  frisket_ord = 0;
  ASSERT_TRUE(frisket_init());
  ASSERT_NE(entry_frisket, nullptr);
  EXPECT_EQ(std::string(entry_frisket->name.GetUTF8()), "Path 0");
  // Spoils two fields so that the reset by entry_frisket_init can be seen.
  entry_frisket->flags = kFrisketActive;
  entry_frisket->point_count = 12;
  entry_frisket_init();
  EXPECT_EQ(entry_frisket->flags, 0);
  EXPECT_EQ(entry_frisket->point_count, 0);
  EXPECT_EQ(std::string(entry_frisket->name.GetUTF8()), "Path 1");
  // Start-up took number 0 and the reset number 1, so each new start of the entry frisket uses up
  // a number.
  EXPECT_EQ(frisket_ord, 2);
  freefrisket(entry_frisket);
  DisposeHandle(entry_frisket_pressure);
  DisposeHandle(entry_frisket_lines);
  // The entry frisket and its handles are globals. Clearing them after freeing keeps a later test
  // from using freed memory.
  entry_frisket = nullptr;
  entry_frisket_pressure = entry_frisket_lines = nullptr;
}
