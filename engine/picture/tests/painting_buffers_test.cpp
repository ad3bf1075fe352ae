#include "engine/picture/model/painting_buffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/media/colour/wet_paint_display.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/selection/shape_rendering.h"
#include "engine/picture/tests/view_fixture.h"

#include "platform/tests/asan_detect.h"
#ifdef TINVOLO_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The application's side of a painting: blocks handed out during it are filled with 0xA5 and, under
// AddressSanitizer, made unreadable when the painting ends, so any later use of one is caught.
class PoisoningApp {
 public:
  static void* Allocate(SInt32 size) {
    void* p = std::calloc(1, static_cast<size_t>(size));
    if (p) live.push_back({p, static_cast<size_t>(size)});
    return p;
  }

  static void EndPainting() {
    for (const Block& b : live) {
      std::memset(b.at, 0xA5, b.size);
#ifdef TINVOLO_TEST_ASAN
      ASAN_POISON_MEMORY_REGION(b.at, b.size);
#endif
      freed.push_back(b);
    }
    live.clear();
  }

  static void ReleaseAll() {
    EndPainting();
    for (const Block& b : freed) {
#ifdef TINVOLO_TEST_ASAN
      ASAN_UNPOISON_MEMORY_REGION(b.at, b.size);
#endif
      std::free(b.at);
    }
    freed.clear();
  }

  // Whether p lies inside a block handed out during the current painting.
  static bool IsLive(const void* p) {
    const auto* at = static_cast<const char*>(p);
    for (const Block& b : live)
      if (at >= static_cast<const char*>(b.at) && at < static_cast<const char*>(b.at) + b.size) return true;
    return false;
  }

 private:
  struct Block {
    void* at;
    size_t size;
  };
  static inline std::vector<Block> live;
  static inline std::vector<Block> freed;
};

class PaintingBuffers : public ViewTest {
 protected:
  void TearDown() override {
    ViewTest::TearDown();
    forget_painting_buffers();
    PoisoningApp::ReleaseAll();
  }

  // What one painting does with the application's blocks: a fresh tile pool, the compositing rows, the
  // shape line buffer, a canvas with wet paint drawn to the view and one wet row composited. Returns the
  // composited row followed by the delivered band's row 700.
  std::vector<UInt32> Paint() {
    dozovAllocateMemoryFromApp = &PoisoningApp::Allocate;
    ITileManager::finalize();
    pool = ITileManager::instance();
    EXPECT_TRUE(pool->init_tiles());
    EXPECT_TRUE(composite_init());
    EXPECT_TRUE(init_render_shape());

    canvas* c = GradientCanvas(768, 1024);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return {};
    EXPECT_TRUE(make_edit_window(c, false, nullptr));
    c->digital_wet = new DigitalWet();
    EXPECT_TRUE(picture_database::new_database(c->wet_db, c, 1024, 768, 0, tile_data_pixels, true, 0, 0));
    Renderer::updateWetfrac(1.0f);
    std::vector<UInt32> wet(10, 0xFF0000FF);
    RIP_pb_put(c->wet_db, 700, 900, 10, wet.data());

    bands.clear();
    draw_picture(*c->GetEditArea(), nullptr);
    std::vector<UInt32> out(10);
    get_wet_combined(c, 700, 900, 10, out.data());
    for (UInt32& w : out) w &= 0x00FFFFFF;
    EXPECT_EQ(bands.size(), 1u);
    if (bands.size() == 1) out.insert(out.end(), bands[0].pixels.Row(700) + 895, bands[0].pixels.Row(700) + 915);

    // Every cached block in use now is one of this painting's.
    EXPECT_TRUE(PoisoningApp::IsLive(sr_linebuf));
    EXPECT_TRUE(PoisoningApp::IsLive(itembuf));
    EXPECT_TRUE(PoisoningApp::IsLive(lastitemdepth));
    EXPECT_TRUE(PoisoningApp::IsLive(pLMBuf));
    EXPECT_TRUE(PoisoningApp::IsLive(span_buffer));

    c->GetEditArea()->GetDocWindow()->Dispose();
    ITileManager::finalize();
    forget_painting_buffers();
    PoisoningApp::EndPainting();
    return out;
  }
};

TEST_F(PaintingBuffers, TwoPaintingsInARowTakeFreshBlocksAndPaintTheSame) {
  const std::vector<UInt32> first = Paint();
  ASSERT_EQ(first.size(), 30u);
  // Wet blue over the gradient: the composited row differs from the dry canvas.
  EXPECT_NE(first[0], Gradient(700, 900) & 0x00FFFFFF);
  const std::vector<UInt32> second = Paint();
  EXPECT_EQ(second, first);
}

TEST_F(PaintingBuffers, ForgettingLeavesNoBlockBehind) {
  Paint();
  EXPECT_EQ(sr_linebuf, nullptr);
  EXPECT_EQ(itembuf, nullptr);
  EXPECT_EQ(itembuf2, nullptr);
  EXPECT_EQ(itemdepth, nullptr);
  EXPECT_EQ(lastitemdepth, nullptr);
  EXPECT_EQ(pLMBuf, nullptr);
  EXPECT_EQ(lastitemrow, -1);
  EXPECT_EQ(span_buffer, nullptr);
  EXPECT_EQ(span_buffer_size, 0);
  EXPECT_EQ(span_buffer_memory_allocated, 0);
  EXPECT_TRUE(dozov_CgImage.empty());
  EXPECT_EQ(dozov_iCgImageValid, 0);
  for (SInt32 i = 0; i < max_tiles; ++i) {
    EXPECT_EQ(wet_tiles[i], nullptr);
    EXPECT_EQ(marker_tiles[i], nullptr);
  }
}

}  // namespace
