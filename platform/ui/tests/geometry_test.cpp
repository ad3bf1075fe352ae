// Rectangles: edges, intersections, unions and the null rectangle.
#include <gtest/gtest.h>

#include "platform/ui/geometry.h"

namespace {

using platform::ui::Point;
using platform::ui::Rect;

TEST(Rect, ContainsItsLeftAndTopEdgesButNotItsRightAndBottom) {
  const Rect r(10, 20, 30, 40);
  EXPECT_TRUE(r.contains(Point{10, 20}));
  EXPECT_TRUE(r.contains(Point{39.5f, 59.5f}));
  // 10 + 30 is the first x outside, so rectangles sharing an edge do not both contain a point on
  // it.
  EXPECT_FALSE(r.contains(Point{40, 30}));
  EXPECT_FALSE(r.contains(Point{20, 60}));
  EXPECT_FALSE(Rect(0, 0, 0, 10).contains(Point{0, 0}));
  // Negative sizes run back from the corner: 40 - 30 = 10 and 60 - 40 = 20, the same area as r.
  EXPECT_TRUE(Rect(40, 60, -30, -40).contains(Point{10, 20}));  // standardised
}

TEST(Rect, IntersectionsAndUnionsUseTheNullRectangleForNothing) {
  const Rect a(0, 0, 10, 10), b(5, 5, 10, 10), c(20, 20, 5, 5);
  EXPECT_EQ(a.intersection(b), Rect(5, 5, 5, 5));
  EXPECT_TRUE(a.intersection(c).isNull());
  EXPECT_TRUE(a.intersection(c).isEmpty());
  // Sharing only the edge x = 10 gives a rectangle of no width, which is empty but, unlike that of
  // separate rectangles, not null.
  const Rect touching = a.intersection(Rect(10, 0, 5, 5));
  EXPECT_FALSE(touching.isNull());
  EXPECT_TRUE(touching.isEmpty());
  EXPECT_EQ(a.unite(c), Rect(0, 0, 25, 25));
  EXPECT_EQ(Rect::null().unite(c), c);
  EXPECT_EQ(c.unite(Rect::null()), c);
  EXPECT_TRUE(Rect::null().intersection(a).isNull());
  EXPECT_FALSE(a.intersects(c));
}

TEST(Rect, IntegralGrowsToWholePointsAndInsetsShrinkFromEveryEdge) {
  // x spans 10.5 to 15.5 and y 10.2 to 15.1, so both grow to 10 to 16.
  EXPECT_EQ(Rect(10.5f, 10.2f, 5.0f, 4.9f).integral(), Rect(10, 10, 6, 6));
  EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4));
  // Taking 6 from both sides of 10 would leave a width of -2, which gives null.
  EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(6, 0).isNull());
  EXPECT_EQ(Rect(1, 2, 3, 4).offsetBy(1, 1), Rect(2, 3, 3, 4));
  EXPECT_EQ(Rect(0, 0, 10, 20).midX(), 5.0f);
}

}  // namespace
