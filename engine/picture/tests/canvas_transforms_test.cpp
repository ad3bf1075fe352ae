/*
 * Checks the 16.16 fixed-point maps between picture and window coordinates, then the canvas calls
 * that build on them. Init takes a picture centre, a window centre, a zoom and a 2 x 2 matrix and
 * fills two maps, picture_to_window and window_to_picture, which undo each other up to rounding.
 * Fixed-point pairs hold the horizontal value first, whereas Point and Rect start with the
 * vertical one, so one position is (200, 150) as a pair and {150, 200} as a Point. The canvas
 * tests set the view fields by hand and call Init last, because the maps are worked out from the
 * values passed at that moment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/picture/model/canvas.h"
#include "engine/picture/model/canvas_transforms.h"

namespace {

// The cast drops what lies beyond 1/65536 towards zero: F(201.5) is exact, F(10.99) is 720240
// rather than 720240.64. Values of 32768 and above do not fit the 32-bit result.
constexpr SInt32 F(double v) { return static_cast<SInt32>(v * 65536.0); }
const SInt32 kIdentity[4] = {0x10000, 0, 0, 0x10000};

CanvasTransforms Make(SInt32 px, SInt32 py, SInt32 wx, SInt32 wy, SInt32 zoom, const SInt32* m = kIdentity) {
  const SInt32 P[2] = {px, py};
  const SInt32 W[2] = {wx, wy};
  CanvasTransforms t;
  t.Init(P, W, zoom, m);
  return t;
}

}  // namespace

TEST(CanvasTransforms, IdentityMapsThePictureCentreToTheWindowCentre) {
  const CanvasTransforms t = Make(F(200), F(150), F(160), F(120), F(1));
  const Point p{150, 200};  // v, h
  Point w;
  t.picture_point_to_window_point(&p, &w);
  EXPECT_EQ(w.h, 160);
  EXPECT_EQ(w.v, 120);
  SInt32 back[2];
  t.window_point_to_picture_fixed(&w, back);
  EXPECT_EQ(back[0], F(200));
  EXPECT_EQ(back[1], F(150));
  SInt32 fixed[2];
  t.picture_point_to_window_fixed(&p, fixed);
  EXPECT_EQ(fixed[0], F(160));
  const SInt32 in[2] = {F(201.5), F(150)};
  t.picture_fixed_to_window_fixed(in, fixed);
  EXPECT_EQ(fixed[0], F(161.5));
  // The vector form applies the matrix without taking off the picture centre or adding the window
  // centre, so 201.5 stays as it is. The point form above gave 201.5 - 200 + 160 = 161.5.
  t.picture_fixed_to_window_fixed_vector(in, fixed);  // no offsets
  EXPECT_EQ(fixed[0], F(201.5));
  EXPECT_EQ(fixed[1], F(150));
}

TEST(CanvasTransforms, WindowPointRoundsUpOnlyFromFifteenSixtyFifthsBelow) {
  struct Case {
    SInt32 x;
    SInt16 expected;
  };
  // The results equal (x + 15) >> 16. 0xAFFF0 + 15 is 0xAFFFF, still 10, while 0xAFFF1 + 15 is
  // 0xB0000, which is 11. Below zero the shift rounds down, so -0.5 gives -1, but -15 + 15 is 0.
  const Case cases[] = {{F(10.99), 10}, {0xAFFF0, 10}, {0xAFFF1, 11}, {F(11), 11}, {-F(0.5), -1}, {-15, 0}};
  for (const Case& c : cases) {
    // With the picture centre at 0 and the window centre at x, the picture origin lands exactly on
    // x, so just the rounding is tested.
    const CanvasTransforms t = Make(0, 0, c.x, 0, F(1));
    const Point origin{0, 0};
    Point w;
    t.picture_point_to_window_point(&origin, &w);
    EXPECT_EQ(w.h, c.expected) << std::hex << c.x;
  }
}

TEST(CanvasTransforms, RectangleBoundsGrowTheFarEdgesByOne) {
  const CanvasTransforms t = Make(F(50), F(50), F(50), F(50), F(1));
  const Rect r{10, 20, 30, 40};
  Rect w;
  t.picture_rect_to_window_rect(&r, &w);
  EXPECT_EQ(w.top, 10);
  EXPECT_EQ(w.left, 20);
  EXPECT_EQ(w.bottom, 31);
  EXPECT_EQ(w.right, 41);
  SInt32 corners[8];
  t.picture_rect_to_window_rect4(&r, corners);
  // Corners come as horizontal, vertical pairs in the order top left, top right, bottom left,
  // bottom right. They are exact positions: the right edge stays 40 here, where the bounding
  // rectangle above says 41.
  const SInt32 expected[8] = {F(20), F(10), F(40), F(10), F(20), F(30), F(40), F(30)};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(corners[i], expected[i]) << i;
  t.window_rect_to_picture_rect(&r, &w);
  EXPECT_EQ(w.bottom, 31);

  long_rect lr;
  // Four horizontal, vertical pairs: (5, -3), (9, 4), (-2, 8), (1, 1). The bounds are the plain
  // smallest and largest values, with no extra pixel at the far edges.
  const SInt32 points[8] = {5, -3, 9, 4, -2, 8, 1, 1};
  longrect4Bounds(points, &lr);
  EXPECT_EQ(lr.top, -3);
  EXPECT_EQ(lr.left, -2);
  EXPECT_EQ(lr.bottom, 8);
  EXPECT_EQ(lr.right, 9);
}

TEST(CanvasTransforms, ZoomScalesBothMapsInverse) {
  const CanvasTransforms t = Make(F(100), F(100), F(300), F(200), F(2));
  EXPECT_EQ(t.window_to_picture.a, 0x8000);
  EXPECT_EQ(t.window_to_picture.d, 0x8000);
  EXPECT_EQ(t.window_to_picture.b, 0);
  EXPECT_EQ(t.picture_to_window.a, 0x20000);
  EXPECT_EQ(t.picture_to_window.d, 0x20000);
  // tx is the centre a map adds and sx the one it takes off first, so the two maps hold the same
  // centres with the roles swapped.
  EXPECT_EQ(t.picture_to_window.tx, F(300));
  EXPECT_EQ(t.picture_to_window.sx, F(100));
  EXPECT_EQ(t.window_to_picture.tx, F(100));
  EXPECT_EQ(t.window_to_picture.sx, F(300));
  // A window rectangle 40 wide is 20 picture pixels.
  const Rect w{180, 280, 220, 320};
  Rect p;
  t.window_rect_to_picture_rect(&w, &p);
  // (280 - 300) / 2 + 100 = 90 on the left; (320 - 300) / 2 + 100 = 110 on the right, plus one for
  // the far edge.
  EXPECT_EQ(p.left, 90);
  EXPECT_EQ(p.right, 111);
  EXPECT_EQ(p.top, 90);
  EXPECT_EQ(p.bottom, 111);
}

TEST(CanvasTransforms, CoefficientsPassThroughSinglePrecision) {
  // 65536 x 16,777,217 / 65536 is 16,777,217, which a float holds only as 16,777,216.
  const CanvasTransforms t = Make(0, 0, 0, 0, 0x1000001);
  EXPECT_EQ(t.picture_to_window.a, 16777216);
  EXPECT_EQ(t.window_to_picture.a, 255);  // 65536 / 16,777,217 x 65536 = 255.99998
}

TEST(CanvasTransforms, RotationMapsAreInversesUpToRounding) {
  // A quarter turn is exact: every point comes back.
  const SInt32 quarter[4] = {0, 0x10000, -0x10000, 0};
  const CanvasTransforms q = Make(F(200), F(100), F(300), F(300), F(1), quarter);
  // The inverse of a rotation is its transpose. window_to_picture therefore carries the matrix as
  // given, with b = 0x10000, and picture_to_window has b and c exchanged.
  EXPECT_EQ(q.picture_to_window.b, -0x10000);  // the transposed matrix
  EXPECT_EQ(q.picture_to_window.c, 0x10000);
  EXPECT_EQ(q.window_to_picture.b, 0x10000);
  for (SInt16 v : {SInt16{0}, SInt16{37}, SInt16{99}}) {
    for (SInt16 h : {SInt16{0}, SInt16{150}, SInt16{399}}) {
      const Point p{v, h};
      SInt32 w[2], back[2];
      q.picture_point_to_window_fixed(&p, w);
      const CFixedPoint2 wp{w[0], w[1]};
      // Transform writes its result over its argument, hence the copy.
      CFixedPoint2 pp = wp;
      q.window_to_picture.Transform(pp);
      back[0] = pp.x;
      back[1] = pp.y;
      EXPECT_EQ(back[0], F(h));
      EXPECT_EQ(back[1], F(v));
    }
  }
  // Thirty degrees at zoom 1.5: the coefficients are kept to 1/65536, so a point 1,000 pixels from the
  // centre comes back within a small fraction of a pixel.
  const double angle = 30.0 * 3.14159265358979323846 / 180.0;
  const SInt32 m[4] = {F(std::cos(angle)), F(std::sin(angle)), F(-std::sin(angle)), F(std::cos(angle))};
  const CanvasTransforms r = Make(F(512), F(384), F(400), F(300), F(1.5), m);
  for (SInt32 x : {0, 100, 1000}) {
    for (SInt32 y : {0, 300, 700}) {
      SInt32 in[2] = {F(x), F(y)}, w[2];
      r.picture_fixed_to_window_fixed(in, w);
      CFixedPoint2 back{w[0], w[1]};
      r.window_to_picture.Transform(back);
      // A coefficient that is off by 1/65536 moves a point 512 pixels from the centre by
      // 512/65536, or 1/128 pixel. The tolerance of 1/16 leaves room for several such errors on
      // the way there and back.
      EXPECT_LT(std::abs(back.x - in[0]), F(1.0 / 16)) << x << "," << y;
      EXPECT_LT(std::abs(back.y - in[1]), F(1.0 / 16)) << x << "," << y;
    }
  }
}

namespace {

// A 400 x 300 canvas shown at zoom 2 in an 800 x 600 raster, its window at (100, 100)-(300, 300).
void MakeCanvas(canvas& c) {
  c.width = 400;
  c.height = 300;
  c.zoom = F(2);
  // A long_rect lists top, left, bottom, right, so this is 600 rows by 800 columns: the 400 x 300
  // picture at zoom 2 fits it exactly.
  c.raster_rect = long_rect{0, 0, 600, 800};
  c.window_rect = Rect{100, 100, 300, 300};
  c.window_centre[0] = c.window_centre[1] = F(200);
  c.picture_centre[0] = F(200);
  c.picture_centre[1] = F(150);
  // Must follow the centres and the zoom it reads. view_matrix keeps what the constructor gave it,
  // and the expected numbers below hold for an unrotated view.
  c.transforms.Init(c.picture_centre, c.window_centre, c.zoom, c.view_matrix);
}

}  // namespace

TEST(CanvasCoordinates, PictureToRasterAboutTheRasterCentre) {
  canvas c;
  MakeCanvas(c);
  long_point out;
  const SInt32 centre[2] = {F(200), F(150)};
  // The picture centre goes to the middle of raster_rect, (400, 300), and not to the window centre
  // at (200, 200). The origin then gives 400 - 200 x 2 = 0 across and 300 - 150 x 2 = 0 down.
  c._picture_fixed_to_raster_long(centre, &out);
  EXPECT_EQ(out.h, 400);
  EXPECT_EQ(out.v, 300);
  const SInt32 origin[2] = {0, 0};
  c._picture_fixed_to_raster_long(origin, &out);
  EXPECT_EQ(out.h, 0);
  EXPECT_EQ(out.v, 0);
  // 1/256-pixel precision, rounded to nearest: 10.25 picture pixels right of centre is 20.5 raster pixels.
  const SInt32 quarter[2] = {F(210.25), F(150.125)};
  // 420.5 goes up to 421, and 150.125 becomes 300.25, which goes down to 300.
  c._picture_fixed_to_raster_long(quarter, &out);
  EXPECT_EQ(out.h, 421);
  EXPECT_EQ(out.v, 300);

  long_rect bounds;
  // A null rectangle stands for the whole picture. The raster bounds stop at 600 and 800, without
  // the extra pixel that window bounds get.
  c._raster_bounding_longrect(nullptr, &bounds);
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.left, 0);
  EXPECT_EQ(bounds.bottom, 600);
  EXPECT_EQ(bounds.right, 800);
  const Rect part{10, 20, 30, 40};
  SInt32 corners[8];
  c._picture_rect_to_raster_longrect4(&part, corners);
  const SInt32 expected[8] = {40, 20, 80, 20, 40, 60, 80, 60};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(corners[i], expected[i]) << i;
}

TEST(CanvasCoordinates, ScreenBoundsAreClippedToTheWindow) {
  canvas c;
  MakeCanvas(c);
  Rect out;
  // The whole picture (800 x 600 window pixels around (200, 200)) fills the window rectangle.
  c._screen_bounding_rect(nullptr, &out);
  EXPECT_EQ(out.top, 100);
  EXPECT_EQ(out.left, 100);
  EXPECT_EQ(out.bottom, 300);
  EXPECT_EQ(out.right, 300);
  // Picture (140..160, 190..210) is window (170..210, 180..220), plus the far edges.
  const Rect inside{140, 190, 160, 210};
  c._screen_bounding_rect(&inside, &out);
  EXPECT_EQ(out.top, 180);
  EXPECT_EQ(out.left, 180);
  EXPECT_EQ(out.bottom, 221);
  EXPECT_EQ(out.right, 221);
  // Outside the window: empty.
  const Rect far{0, 0, 10, 10};
  // This corner maps to about -200 to -180 across and -100 to -80 down. With no overlap the result
  // is all zeros, not a rectangle with crossed edges.
  c._screen_bounding_rect(&far, &out);
  EXPECT_EQ(out.top, 0);
  EXPECT_EQ(out.left, 0);
  EXPECT_EQ(out.bottom, 0);
  EXPECT_EQ(out.right, 0);

  // The forwarders answer as the transforms do.
  const Point p{150, 200};
  Point w;
  c._picture_point_to_window_point(&p, &w);
  EXPECT_EQ(w.h, 200);
  EXPECT_EQ(w.v, 200);
  SInt32 f[2];
  c._picture_point_to_window_fixed(&p, f);
  EXPECT_EQ(f[0], F(200));
  const SInt32 in[2] = {F(201), F(150)};
  c._picture_fixed_to_window_fixed(in, f);
  EXPECT_EQ(f[0], F(202));
  SInt32 corners[8];
  // The corner form neither clips nor grows: left 190 gives 200 - 10 x 2 = 180, and top 140 gives
  // 200 - 10 x 2 = 180.
  c._picture_rect_to_window_rect4(&inside, corners);
  EXPECT_EQ(corners[0], F(180));
  EXPECT_EQ(corners[1], F(180));
}
