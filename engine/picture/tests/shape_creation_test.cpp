/*
 * Tests how shapes are made, named, given point records and copied. make_shape starts from the
 * shape_defaults template, sets the attributes, numbers the name from the canvas's counter, and
 * then has the point records allocated and traced. The tests check each stage through make_shape
 * or by calling its helper directly, and finish with ownership: a copy has its own points and
 * list. A shape with n points holds n + 1 records, the last one closing the outline.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/model/shape_creation.h"
#include "engine/picture/tests/model_fixture.h"

namespace {

class ShapeCreation : public ModelTest {
 protected:
  // The template must exist before a test reads it or calls make_shape. Repeating the call for
  // each test is harmless, since an existing template is kept.
  void SetUp() override {
    ModelTest::SetUp();
    init_shape_defaults();
  }

  // Disposes the shapes a test made.
  struct Owned {
    // The destructor also runs when an ASSERT leaves the test early. It must not be copied, as two
    // of them would dispose the same shape. A new shape is linked into no list, so disposing the
    // canvas first does not free it.
    shape* s;
    ~Owned() { dispose_cruiser(s); }
  };
};

// Whole number to 16.16 fixed point. The shift is done unsigned so that negative values work too:
// Fx(20) is 0x140000 and Fx(-8) is 0xFFF80000.
constexpr Fixed Fx(int v) { return static_cast<Fixed>(static_cast<UInt32>(v) << 16); }

TEST_F(ShapeCreation, DefaultsHoldTheTemplateValues) {
  ASSERT_NE(shape_defaults, nullptr);
  shape* before = shape_defaults;
  init_shape_defaults();
  EXPECT_EQ(shape_defaults, before) << "made once";
  EXPECT_EQ(shape_defaults->kind, kKindShape);
  EXPECT_EQ(shape_defaults->shown, 1);
  EXPECT_EQ(shape_defaults->selected, 0);
  EXPECT_EQ(shape_defaults->attributes, 2u);
  EXPECT_EQ(shape_defaults->shape_type, 100);
  EXPECT_EQ(shape_defaults->shape_flags[0], 17);
  EXPECT_EQ(shape_defaults->stroke[2], 0x30000);
  EXPECT_EQ(shape_defaults->stroke[3], 0x70000);
  EXPECT_EQ(shape_defaults->shape_short, 1);
  EXPECT_EQ(shape_defaults->fill_opacity, 0xFFFF);
  EXPECT_EQ(shape_defaults->stroke_opacity, 0xFFFF);
  // The template holds no points; each shape gets its own.
  EXPECT_EQ(shape_defaults->points, nullptr);
}

TEST_F(ShapeCreation, FlagsKeepTheDefaultDrawingBits) {
  canvas* c = MakeCanvas(100, 100);
  const struct {
    SInt32 flags;
    UInt32 expected;
  } cases[] = {{-1, 0x2}, {0, 0x2}, {0x10, 0x12}, {0x4 | 0x8, 0xE}, {0x300000, 0x300002}};
  for (const auto& k : cases) {
    Owned s{make_shape(c, nullptr, 100, 0, k.flags)};
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(s.s->attributes, k.expected) << k.flags;
    EXPECT_EQ(s.s->kind, kKindShape);
    EXPECT_EQ(s.s->stroke[2], 0x30000);
    // A queue head copied as it stands would still point at the template's links, so the list has
    // to be set up anew for each shape.
    EXPECT_TRUE(emptyqueue(&s.s->owned)) << "the shape's own list, not the template's";
    EXPECT_EQ(s.s->link.next, nullptr);
  }
  dispose_picture(c);
}

TEST_F(ShapeCreation, NamesCountPerCanvasByType) {
  canvas* c = MakeCanvas(100, 100);
  // The counter is raised before it is used, so 6 gives 7 first. All types share it: the oval
  // after Rectangle 8 is Oval 9, and five shapes end at 11. Types without a name of their own are
  // called Shape.
  c->shape_counter = 6;
  Owned a{make_shape(c, nullptr, 101, 4, -1)};
  Owned b{make_shape(c, nullptr, 101, 4, -1)};
  Owned oval{make_shape(c, nullptr, 102, 4, -1)};
  Owned generic{make_shape(c, nullptr, 100, 0, -1)};
  Owned other{make_shape(c, nullptr, 250, 0, -1)};
  EXPECT_EQ(Text(a.s->name), "Rectangle 7");
  EXPECT_EQ(Text(b.s->name), "Rectangle 8");
  EXPECT_EQ(Text(oval.s->name), "Oval 9");
  EXPECT_EQ(Text(generic.s->name), "Shape 10");
  EXPECT_EQ(Text(other.s->name), "Shape 11");
  EXPECT_EQ(other.s->shape_type, 250) << "other types are stored unchanged";
  EXPECT_EQ(c->shape_counter, 11);

  canvas* second = MakeCanvas(50, 50);
  Owned first_there{make_shape(second, nullptr, 101, 4, -1)};
  EXPECT_EQ(Text(first_there.s->name), "Rectangle 1");
  dispose_picture(second);
  dispose_picture(c);
}

// Only the first %d is replaced; every other percent sequence, a second %d included, is copied as
// plain text. The result is cut at 255 characters.
TEST_F(ShapeCreation, NameTextIsNeverReadAsAFormat) {
  const struct {
    const wchar_t* text;
    SInt32 counter;
    const wchar_t* expected;
  } cases[] = {
      {L"Shape %d", 3, L"Shape 3"},
      {L"%s %n %d and %d", 12, L"%s %n 12 and %d"},
      {L"No number", 4, L"No number"},
      {L"100%% %d", -2, L"100%% -2"},
      {L"", 1, L""},
  };
  for (const auto& k : cases) EXPECT_EQ(format_shape_name(k.text, k.counter), k.expected) << k.counter;

  const std::wstring long_text = std::wstring(300, L'x') + L"%d";
  // The cut falls inside the run of x, so the number is never reached.
  EXPECT_EQ(format_shape_name(long_text, 5), std::wstring(255, L'x'));
  EXPECT_EQ(format_shape_name(L"%d" + std::wstring(300, L'y'), 77).substr(0, 3), L"77y");
  // The two digits count towards the limit: 77 and 253 of the y characters remain.
  EXPECT_EQ(format_shape_name(L"%d" + std::wstring(300, L'y'), 77).size(), 255u);
}

TEST_F(ShapeCreation, PointRecordsAreAllocatedCountPlusOne) {
  shape s;
  // Zero points still give one record, the closing one, so points is not null after a successful
  // call.
  EXPECT_EQ(allocate_shape_points(&s, 0), 0);
  EXPECT_EQ(s.point_count, 0);
  ASSERT_NE(s.points, nullptr);
  const shape_point zero{};
  EXPECT_EQ(std::memcmp(s.point_array(), &zero, sizeof zero), 0) << "one 40-byte record, cleared";

  EXPECT_EQ(allocate_shape_points(&s, 9), 0) << "a second allocation replaces the first";
  EXPECT_EQ(s.point_count, 9);

  // 0x8000 is 32768, one more than a signed 16-bit count can hold. The nine points from before are
  // gone as well: a failed call leaves the shape empty instead of keeping the old block.
  EXPECT_EQ(allocate_shape_points(&s, 0x8000), -1) << "more than a 16-bit count can hold";
  EXPECT_EQ(s.point_count, 0);
  EXPECT_EQ(s.points, nullptr);
  EXPECT_EQ(allocate_shape_points(nullptr, 1), -1);
}

TEST_F(ShapeCreation, RectangleOutlineIsClosedWithStraightEdges) {
  canvas* c = MakeCanvas(100, 100);
  const Rect r{10, 20, 30, 40};  // top, left, bottom, right
  Owned s{make_shape(c, &r, 101, 4, -1)};
  ASSERT_NE(s.s, nullptr);
  ASSERT_EQ(s.s->point_count, 4);
  const shape_point* p = s.s->point_array();
  // Anchors are x before y, while Rect holds top before left. The outline starts at the top left
  // (20, 10), goes down the left side to (20, 30), then to (40, 30) and (40, 10), and closes.
  const Fixed anchors[5][2] = {{Fx(20), Fx(10)}, {Fx(20), Fx(30)}, {Fx(40), Fx(30)}, {Fx(40), Fx(10)},
                               {Fx(20), Fx(10)}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p[i].flags, 0x110000);
    EXPECT_EQ(p[i].anchor[0], anchors[i][0]);
    EXPECT_EQ(p[i].anchor[1], anchors[i][1]);
    // Straight edges: the in point sits on its own anchor, and the out point, checked below, on
    // the next anchor. Record 0 therefore has its out point at (20, 30).
    EXPECT_EQ(p[i].in[0], anchors[i][0]);
    EXPECT_EQ(p[i].in[1], anchors[i][1]);
    EXPECT_EQ(p[i].extra[0] | p[i].extra[1] | p[i].extra[2], 0);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p[i].out[0], anchors[i + 1][0]);
    EXPECT_EQ(p[i].out[1], anchors[i + 1][1]);
  }
  EXPECT_EQ(std::memcmp(&p[4], &p[0], sizeof(shape_point)), 0) << "the fifth record repeats the first";
  dispose_picture(c);
}

TEST_F(ShapeCreation, NegativeRectangleCornersKeepTheirSign) {
  shape s;
  ASSERT_EQ(allocate_shape_points(&s, 4), 0);
  const Rect r{-5, -8, 3, 2};
  ASSERT_EQ(initialize_shape_data(&s, &r, 4, 101), 0);
  // Left is -8 and top is -5, so the first anchor is (-8, -5) in fixed point with the sign kept.
  EXPECT_EQ(s.point_array()[0].anchor[0], Fx(-8));
  EXPECT_EQ(s.point_array()[0].anchor[1], Fx(-5));
  EXPECT_EQ(s.point_array()[2].anchor[0], Fx(2));
}

TEST_F(ShapeCreation, TooFewRecordsForARectangleAreTracedAsFarAsTheyGo) {
  shape s;
  const Rect r{0, 0, 10, 10};
  // No allocate_shape_points call comes before this, so the records read below come from
  // initialize_shape_data. A count of 1 gives two: the top left corner and the bottom left one at
  // y = 10.
  ASSERT_EQ(initialize_shape_data(&s, &r, 1, 101), 0);
  EXPECT_EQ(s.point_array()[0].anchor[0], 0);
  EXPECT_EQ(s.point_array()[1].anchor[1], Fx(10));
}

TEST_F(ShapeCreation, OvalPointsAreAllocatedButNotFilled) {
  canvas* c = MakeCanvas(100, 100);
  const Rect r{10, 20, 30, 40};
  Owned s{make_shape(c, &r, 102, 6, -1)};
  ASSERT_NE(s.s, nullptr);
  EXPECT_EQ(s.s->point_count, 6);
  const shape_point zero{};
  // The loop includes index 6, the closing record. The rectangle passed in leaves no trace in any
  // of the seven.
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(std::memcmp(&s.s->point_array()[i], &zero, sizeof zero), 0) << i;
  dispose_picture(c);
}

TEST_F(ShapeCreation, FailedPointsLeaveNoShape) {
  canvas* c = MakeCanvas(100, 100);
  // A count of 0x10000 is refused by the point allocation, so make_shape returns null and there is
  // nothing to dispose.
  EXPECT_EQ(make_shape(c, nullptr, 101, 0x10000, -1), nullptr);
  EXPECT_EQ(c->shape_counter, 1) << "the name was taken before the points failed";
  dispose_picture(c);
}

TEST_F(ShapeCreation, ShapeCopyTakesTheFieldsAndKeepsItsOwnPointsAndList) {
  canvas* c = MakeCanvas(100, 100);
  const Rect r{1, 2, 3, 4};
  Owned original{make_shape(c, &r, 101, 4, 0x4)};
  original.s->bounds = r;
  original.s->fill_colour = 0x123456;
  original.s->wing_bounds[2] = Fx(9);
  shape copy;
  copy = *original.s;
  EXPECT_NE(copy.points, original.s->points);
  EXPECT_EQ(copy.point_count, 4);
  // Five records for four points: the closing record has to be copied too.
  EXPECT_EQ(std::memcmp(*copy.points, *original.s->points, 5 * sizeof(shape_point)), 0);
  EXPECT_EQ(Text(copy.name), Text(original.s->name));
  EXPECT_EQ(copy.attributes, original.s->attributes);
  EXPECT_EQ(copy.bounds.right, 4);
  EXPECT_EQ(copy.fill_colour, 0x123456u);
  EXPECT_EQ(copy.wing_bounds[2], Fx(9));
  // The link must lead back to the copy. With the original's owner in it, a list walk that reaches
  // the copy would end up at the original.
  EXPECT_EQ(copy.link.owner, &copy);
  EXPECT_TRUE(emptyqueue(&copy.owned));
  dispose_picture(c);
}

}  // namespace

namespace {

// A copied shape owns what it holds: the point records are its own copy, and the source's layer mask and
// cached picture stay with the source, so disposing both frees each block once.
TEST_F(ShapeCreation, ACopyOwnsItsPointsAndTakesNoLayerMaskOrCachedPicture) {
  shape source;
  ASSERT_EQ(allocate_shape_points(&source, 3), 0);
  source.point_array()[2].anchor[0] = Fx(7);
  // Index 3 is the closing record of a three-point shape, so this value shows whether a copy takes
  // count + 1 records.
  source.point_array()[3].flags = 0x55;
  layer* cache = make_picture_scrap(4, 4, 0);
  ASSERT_NE(cache, nullptr);
  source.cached_picture = cache;

  {
    shape copy;
    ASSERT_EQ(allocate_shape_points(&copy, 1), 0);  // replaced by the copy's own
    copy = source;
    ASSERT_NE(copy.points, nullptr);
    EXPECT_NE(copy.points, source.points);
    EXPECT_EQ(copy.point_count, 3);
    EXPECT_EQ(copy.point_array()[2].anchor[0], Fx(7));
    EXPECT_EQ(copy.point_array()[3].flags, 0x55);
    EXPECT_EQ(copy.cached_picture, nullptr);
    EXPECT_EQ(copy.layer_mask_ptr, nullptr);
    // Written only in the copy; the source must still read 7 after the copy is gone.
    copy.point_array()[2].anchor[0] = Fx(9);
  }  // the copy frees its own points
  EXPECT_EQ(source.point_array()[2].anchor[0], Fx(7));
  EXPECT_EQ(source.cached_picture, cache);
  // Cleared before the picture is disposed, so that source is not destroyed while pointing at
  // freed memory.
  source.cached_picture = nullptr;
  dispose_picture_scrap(cache);

  // A shape made while the defaults hold points gets its own handle.
  ASSERT_EQ(allocate_shape_points(shape_defaults, 2), 0);
  // Works without a canvas or a rectangle. The new shape must not take over the template's handle,
  // or disposing it would free the template's points.
  Owned made{make_shape(nullptr, nullptr, kShapeGeneric, 5, -1)};
  ASSERT_NE(made.s, nullptr);
  EXPECT_NE(made.s->points, shape_defaults->points);
  EXPECT_EQ(made.s->point_count, 5);
  // The template outlives this test, since init_shape_defaults keeps an existing one. It has to be
  // without points again, as the test of its default values expects.
  DisposeHandle(shape_defaults->points);
  shape_defaults->points = nullptr;
  shape_defaults->point_count = 0;
}

}  // namespace
