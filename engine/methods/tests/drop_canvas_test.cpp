// The drop through the engine's own host callbacks on a real canvas.
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/tests/walk_test_support.h"
#include "engine/methods/drop/drop.h"
#include "engine/picture/database/row_access.h"

namespace {

using walk_test::TestPen;

class DropCanvasTest : public walk_test::WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    saved_h_ = clone_buf_height;
    saved_w_ = clone_buf_width;
    clone_buf_height = clone_buf_width = 32;
    ASSERT_TRUE(allocate_brush_buffers());
    bdef.pen_type = kPenHardDrop;
    state.grain = 0x10000;
    SetDirection(0);
    SetRadius(10 << 16);
  }
  void TearDown() override {
    SetDirection(0);
    SetRadius(0);
    clone_buf_height = saved_h_;
    clone_buf_width = saved_w_;
    WalkTest::TearDown();
  }
  static void SetDirection(SInt32 d) {
    stroke_direc = d;
    if (glbTinvolo.stroke_direc) *glbTinvolo.stroke_direc = d;
  }
  static void SetRadius(Fixed r) {
    cur_radius = r;
    if (glbTinvolo.cur_radius) *glbTinvolo.cur_radius = r;
  }
  // A canvas whose pixel (x, y) is y << 8 | x.
  canvas* Marked(SInt16 height, SInt16 width) {
    canvas* c = Canvas(height, width);
    std::vector<UInt32> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) row[x] = static_cast<UInt32>(y) << 8 | static_cast<UInt32>(x);
      RIP_pb_put(c->image, static_cast<SInt16>(y), 0, width, row.data());
    }
    return c;
  }
  SInt16 saved_h_ = 0, saved_w_ = 0;
};

TEST_F(DropCanvasTest, AHardDropMovesTheCanvasTenColumnsAtItsRightEdge) {
  // Grain 1.0, radius 10, direction 0: a full dab takes the pixel 10 columns to its left (see drop.h). The
  // pen (columns 90..104 of rows 48..52 at (97, 50)) is clipped at the canvas's right edge, column 99.
  canvas* c = Marked(100, 100);
  UInt32 probe = 0;
  glbFunc.fdcGetPicturePixel(c, kPlaneImage, &probe, 5, 7);
  if ((probe & 0x00FFFFFF) != (7u << 8 | 5u)) GTEST_SKIP() << "the host's single-pixel reader is not built yet";
  TestPen pen(5, 15, 2, 7, [](int, int) { return 255; });
  drop_store(pen.get(), Point{50, 97}, nullptr, c, &state);
  for (int y = 46; y < 55; ++y)
    for (int x = 80; x < 100; ++x) {
      const bool covered = y >= 48 && y <= 52 && x >= 90;
      const UInt32 expected = static_cast<UInt32>(y) << 8 | static_cast<UInt32>(covered ? x - 10 : x);
      ASSERT_EQ(Pixel(c, x, y) & 0x00FFFFFF, expected) << x << "," << y;
    }
}

}  // namespace
