/*
 * Checks the rectangle routines, where argument order matters most. A Rect is initialised as top,
 * left, bottom, right, and ExpectRect takes the same order, while SetRect and the TKdRect
 * constructor take left, top, right, bottom. Offsets and insets take the horizontal amount first.
 */
#include "engine/foundation/toolbox/toolbox_rect.h"

#include <gtest/gtest.h>

namespace {

void ExpectRect(const Rect& r, int top, int left, int bottom, int right) {
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.bottom, bottom);
  EXPECT_EQ(r.right, right);
}

TEST(ToolboxRect, SetRectTakesLeftTopRightBottom) {
  Rect r;
  SetRect(&r, 10, 20, 30, 40);
  ExpectRect(r, 20, 10, 40, 30);
}

TEST(ToolboxRect, OffsetAndInset) {
  Rect r{10, 20, 30, 40};
  // 5 moves left and right, -3 moves top and bottom: top 10 becomes 7 and left 20 becomes 25.
  OffsetRect(&r, 5, -3);
  ExpectRect(r, 7, 25, 27, 45);
  InsetRect(&r, 2, 1);
  ExpectRect(r, 8, 27, 26, 43);
  InsetRect(&r, -2, -1);  // negative insets grow
  ExpectRect(r, 7, 25, 27, 45);
}

TEST(ToolboxRect, SectRectCases) {
  struct Case {
    Rect a, b;
    bool overlap;
    Rect out;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {0, 10, 10, 20}, false, {0, 0, 0, 0}},   // shares only an edge
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}},   // shares only an edge
      {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},       // contained
      {{-5, -5, 5, 5}, {-10, -10, -6, -6}, false, {0, 0, 0, 0}},
      {{0, 0, 0, 0}, {0, 0, 10, 10}, false, {0, 0, 0, 0}},      // empty
  };
  for (const Case& c : cases) {
    // Starting from ones shows that SectRect writes zeros when nothing overlaps, rather than
    // leaving the output alone.
    Rect out{1, 1, 1, 1};
    EXPECT_EQ(SectRect(&c.a, &c.b, &out), c.overlap);
    ExpectRect(out, c.out.top, c.out.left, c.out.bottom, c.out.right);
    EXPECT_EQ(SectRect(&c.b, &c.a, &out), c.overlap);
  }
}

TEST(ToolboxRect, SectAndUnionMayWriteIntoAnArgument) {
  Rect a{0, 0, 10, 10};
  const Rect b{5, 5, 20, 20};
  EXPECT_TRUE(SectRect(&a, &b, &a));
  ExpectRect(a, 5, 5, 10, 10);
  Rect c{0, 0, 10, 10};
  // The output is also the second source, so the result must not depend on a field already
  // overwritten.
  UnionRect(&b, &c, &c);
  ExpectRect(c, 0, 0, 20, 20);
}

TEST(ToolboxRect, UnionIgnoresEmptiness) {
  const Rect empty{0, 0, 0, 0};
  const Rect r{10, 10, 20, 20};
  Rect out;
  // The empty rectangle still counts as a point at the origin: the smaller of 0 and 10 gives top
  // and left 0, so the result is larger than r.
  UnionRect(&empty, &r, &out);
  ExpectRect(out, 0, 0, 20, 20);
}

TEST(ToolboxRect, RectOutsideRect) {
  Rect a{0, 0, 10, 10};
  Rect touching{0, 10, 10, 20};
  Rect overlapping{9, 9, 12, 12};
  Rect far{100, 100, 110, 110};
  // The right edge of one and the left edge of the other are both 10; a shared edge counts as
  // outside, in line with SectRect reporting no overlap.
  EXPECT_TRUE(RectOutsideRect(&a, &touching));
  EXPECT_FALSE(RectOutsideRect(&a, &overlapping));
  EXPECT_TRUE(RectOutsideRect(&a, &far));
  EXPECT_FALSE(RectOutsideRect(&a, &a));
}

TEST(ToolboxRect, MinMaxOfShorts) {
  // The braces keep both arguments short; plain literals would be int.
  EXPECT_EQ(min(short{-3}, short{7}), -3);
  EXPECT_EQ(max(short{-3}, short{7}), 7);
}

TEST(ToolboxRect, TKdRectConstantsAndOffset) {
  EXPECT_EQ(TKdRect::kZero.left, 0);
  EXPECT_EQ(TKdRect::kEmpty.bottom, 0);
  EXPECT_EQ(TKdRect::kInvalid.left, 0x7FFFFFFF);
  EXPECT_EQ(TKdRect::kInvalid.top, 0x7FFFFFFF);
  // As a signed 32-bit value 0x80000000 is -2147483648, so kInvalid is inside out, with left
  // greater than right. The cast allows comparison with the unsigned pattern.
  EXPECT_EQ(static_cast<uint32_t>(TKdRect::kInvalid.right), 0x80000000u);
  EXPECT_EQ(static_cast<uint32_t>(TKdRect::kInvalid.bottom), 0x80000000u);
  EXPECT_EQ(static_cast<uint32_t>(TKdRect::kBiggest.left), 0x80000000u);
  EXPECT_EQ(TKdRect::kBiggest.bottom, 0x7FFFFFFF);

  TKdRect r(1, 2, 3, 4);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(r.bottom, 4);
  r.Offset(10, -20);
  EXPECT_EQ(r.left, 11);
  EXPECT_EQ(r.right, 13);
  EXPECT_EQ(r.top, -18);
  EXPECT_EQ(r.bottom, -16);
}

}  // namespace
