// The engine interface driven as the application drives it: init, set view, open, paint, clean up.
#include <malloc.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "platform/tests/asan_detect.h"
#ifdef TINVOLO_TEST_ASAN
// The sanitizer runtime's count of bytes in use.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "engine/autopaint/auto_painting.h"
#include "engine/autopaint/startup/open_document.h"
#include "engine/autopaint/tests/engine_interface_fixture.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/foundation/colour/mixing_tables.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/display/transfer_curve.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/model/shape_creation.h"
#include "engine/picture/tiles/tile_manager.h"
#include "engine/picture/views/view_operations.h"
#include "engine/readers/files/resource_dictionaries.h"

namespace {

UInt32 CanvasPixel(canvas* c, int x, int y) {
  UInt32 p = 0;
  RIP_pb_get(c->image, static_cast<SInt16>(c->origin_v + y), static_cast<SInt16>(c->origin_h + x), 1, &p);
  return p;
}

TEST(RgbaWords, BecomeEnginePixelsWithTheMaskByteClear) {
  // A word read little-endian from bytes R, G, B, A holds A << 24 | B << 16 | G << 8 | R.
  struct Case {
    UInt32 word;
    UInt32 pixel;
  };
  const Case cases[] = {
      {0xFF332211, 0x00112233},  // R 0x11, G 0x22, B 0x33, A 0xFF
      {0x00000000, 0x00000000},  // fully transparent black
      {0x408000FF, 0x00FF0080},  // R 0xFF, G 0x00, B 0x80: the alpha byte never reaches the pixel
      {0xFFFFFFFF, 0x00FFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(rgba_word_to_engine_pixel(c.word), c.pixel) << std::hex << c.word;
}

TEST(ViewRects, AreStoredAsSignExtendedLeftTopRightBottom) {
  dozovSetViewRect(Rect{-20, -10, 220, 110}, Rect{20, 10, 30000, 110});
  EXPECT_EQ(dozov_gAppWindowGlobalRect.left, -10);
  EXPECT_EQ(dozov_gAppWindowGlobalRect.top, -20);
  EXPECT_EQ(dozov_gAppWindowGlobalRect.right, 110);
  EXPECT_EQ(dozov_gAppWindowGlobalRect.bottom, 220);
  const Rect back = dozovTKdRect2Rect(TKdRect(10, 20, 110, 220));
  EXPECT_EQ(back.top, 20);
  EXPECT_EQ(back.left, 10);
  EXPECT_EQ(back.bottom, 220);
  EXPECT_EQ(back.right, 110);
}

TEST(StartUpSteps, KeepTheAlertIndicesOfTheRequiredSubsystems) {
  // Step: alert index. composite_init 3, riff_init 5, picture_init 6, frisket_init 7, brush_init 8,
  // init_parsing 9, init_render_shape 11; every other step fails silently or cannot fail.
  const std::map<int, int> alerts = {{4, 3}, {8, 5}, {9, 6}, {10, 7}, {11, 8}, {12, 9}, {25, 11}};
  int count = 0;
  const StartupStep* steps = startup_steps(&count);
  ASSERT_EQ(count, 31);  // the 32nd step answers true
  for (int step = 1; step <= count; ++step) {
    const auto it = alerts.find(step);
    EXPECT_EQ(steps[step - 1].alert_index, it == alerts.end() ? 0 : it->second) << steps[step - 1].name;
  }
  EXPECT_STREQ(steps[8].name, "picture_init");
  EXPECT_STREQ(steps[29].name, "AutoPainting::ApplicationFinishedLoading");
}

TEST_F(EngineInterfaceTest, AWholePaintingTurnsTheImageIntoTheCanvasAndHandsBackTheFinishedImage) {
  ASSERT_EQ(Init(&Resize), 0);
  EXPECT_TRUE(tinvolo_engine_started);
  EXPECT_FALSE(wk_suppress_progress);
  // Start-up stored the colour-mix tables and handed out the grain.
  EXPECT_EQ(BSR.absorption_table, Renderer::getAbsorptionTable());
  EXPECT_EQ(BSR.density_table, Renderer::getDensityTable());
  EXPECT_NE(grain_body, nullptr);
  SetView();

  const platform::Image image = Uniform(6, 4, platform::MakePixel(0x11, 0x22, 0x33));
  ASSERT_EQ(dozovAutoTinvoloOpenImage(1, &image), 1);
  canvas* c = dozov_Canvas;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->width, 6);
  EXPECT_EQ(c->height, 4);
  EXPECT_EQ(resizes, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(CanvasPixel(c, x, y), 0x00112233u) << x << "," << y;
  EXPECT_EQ(c->resolution, 72.0f);
  EXPECT_EQ(c->paper_color, 0xFFFFFFu);
  EXPECT_EQ(c->loaded, 1);
  EXPECT_EQ(canvas::main_buffer, c);  // its window made it the active canvas

  EXPECT_EQ(dozovAutoTinvoloPaintImage(), 1);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1.0f);
  ASSERT_EQ(completed.size(), 1u);
  const platform::Image finished = completed[0];
  ASSERT_FALSE(finished.empty());
  // The finished view shows the canvas zoomed to fit: its centre is the canvas's centre as painted (the run
  // cleared the canvas to white and painted it with the brush in force).
  const UInt32 painted_centre = CanvasPixel(c, 3, 2) & 0xFFFFFF;
  EXPECT_EQ(finished.Pixel(finished.width() / 2, finished.height() / 2) & 0xFFFFFF, painted_centre);
  EXPECT_EQ(dozovGetCanvasImage().Row(0), finished.Row(0));  // the same image, not another one

  dozovCleanupAutotinvoloLibrary();
  EXPECT_EQ(dozov_Canvas, nullptr);
  EXPECT_EQ(canvas::main_buffer, nullptr);
  EXPECT_EQ(clone_source, nullptr);
  EXPECT_TRUE(emptyqueue(&buffers));
  EXPECT_EQ(grain_body, nullptr);
  EXPECT_EQ(shape_defaults, nullptr);
  EXPECT_EQ(transfer_table_red, nullptr);
  EXPECT_EQ(dictionary, nullptr);
  EXPECT_EQ(h_tree, nullptr);
  // The finished image survives the clean-up and owns its pixels.
  ReleaseArena();
  EXPECT_EQ(dozovGetCanvasImage().Pixel(finished.width() / 2, finished.height() / 2) & 0xFFFFFF, painted_centre);
}

TEST_F(EngineInterfaceTest, AOneByOneImageMakesAOneByOneCanvasAndANullResizeCallbackIsSkipped) {
  ASSERT_EQ(Init(nullptr), 0);
  SetView();
  const platform::Image image = Uniform(1, 1, platform::MakePixel(0xAB, 0xCD, 0xEF));
  ASSERT_EQ(dozovAutoTinvoloOpenImage(3, &image), 1);
  ASSERT_NE(dozov_Canvas, nullptr);
  EXPECT_EQ(dozov_Canvas->width, 1);
  EXPECT_EQ(dozov_Canvas->height, 1);
  EXPECT_EQ(CanvasPixel(dozov_Canvas, 0, 0), 0x00ABCDEFu);
  EXPECT_EQ(dozov_CurrentPaintingStyle, 3);
  EXPECT_EQ(dozovAutoTinvoloPaintImage(), 1);
  dozovCleanupAutotinvoloLibrary();
}

TEST_F(EngineInterfaceTest, OpenRefusesStyleNumbersOutsideTheStyleListAndMissingImages) {
  ASSERT_EQ(Init(), 0);
  SetView();
  const platform::Image image = Uniform(2, 2, 0x808080);
  const int count = 10;  // compiled-in auto-painting styles
  for (int style : {0, -1, count + 1, 30, 1000}) EXPECT_EQ(dozovAutoTinvoloOpenImage(style, &image), 0) << style;
  EXPECT_EQ(dozovAutoTinvoloOpenImage(1, nullptr), 0);
  const platform::Image empty;
  EXPECT_EQ(dozovAutoTinvoloOpenImage(1, &empty), 0);
  EXPECT_EQ(dozov_Canvas, nullptr);
  EXPECT_EQ(dozovAutoTinvoloOpenImage(count, &image), 1);
  dozovCleanupAutotinvoloLibrary();
}

TEST_F(EngineInterfaceTest, AnImageWiderThanTheLargestPaintingSideIsRefusedSilently) {
  ASSERT_EQ(Init(), 0);
  SetView();
  const platform::Image wide = Uniform(kLargestPaintingSide + 1, 1, 0x808080);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(dozovAutoTinvoloOpenImage(1, &wide), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(dozov_Canvas, nullptr);
  const platform::Image widest = Uniform(kLargestPaintingSide, 1, 0x808080);
  EXPECT_EQ(dozovAutoTinvoloOpenImage(1, &widest), 1);
  dozovCleanupAutotinvoloLibrary();
}

// Sizes by the tile store: a canvas takes whole tiles of 240 pixels, and at most 361 of them are painted.
TEST(PaintingSizes, FitWhenTheirTilesFitTheLargestPainting) {
  struct Case {
    int w, h;
    bool fits;
  };
  const Case cases[] = {
      {1, 1, true},         {4560, 4560, true},   {4561, 4560, false},    {4320, 4800, true},
      {16382, 1200, true},  {16382, 1201, false}, {16382, 1, true},       {1, 16382, true},
      {16382, 16382, false}, {8000, 8000, false}, {16383, 1, false},      {0, 10, false},
  };
  for (const Case& c : cases) EXPECT_EQ(painting_size_fits(c.w, c.h), c.fits) << c.w << " x " << c.h;
  EXPECT_EQ(painting_tiles(241, 240), 2);
}

// The limit is what the tile pool and its swap store hold: a painting keeps about six canvases' worth
// of tiles (measured), so a store made smaller must lower the limit with it.
TEST(PaintingSizes, TheLargestPaintingFitsTheTilePoolAndSwapStoreSixTimes) {
  ITileManager::finalize();
  ITileManager* pool = ITileManager::instance();
  ASSERT_TRUE(pool->init_tiles());
  const long held = static_cast<long>(pool->max_tiles) + static_cast<long>(pool->swap_slot_count) - 1;
  EXPECT_LE(6 * kLargestPaintingTiles, held);
  ITileManager::finalize();
}

TEST_F(EngineInterfaceTest, AnImageOfMoreTilesThanThePaintingStoreHoldsIsRefusedSilently) {
  ASSERT_EQ(Init(), 0);
  SetView();
  // 69 x 6 tiles: every side within the largest, the area not.
  const platform::Image long_strip = Uniform(kLargestPaintingSide, 1201, 0x808080);
  EXPECT_EQ(dozovAutoTinvoloOpenImage(1, &long_strip), 0);
  EXPECT_EQ(dozov_Canvas, nullptr);
  EXPECT_TRUE(lines.empty());
  dozovCleanupAutotinvoloLibrary();
}

// A stop asked for while the underpainting is set up (here when the set-up takes its first new tile)
// ends the set-up at the next row: the canvas is not cleared to the paper and no stroke is painted.
TEST_F(EngineInterfaceTest, AStopDuringTheUnderpaintingSetUpEndsItBeforeTheCanvasIsCleared) {
  ASSERT_EQ(Init(), 0);
  const Rect view{0, 0, 480, 960};
  dozovSetViewRect(view, view);
  const uint32_t photo = platform::MakePixel(0x20, 0x60, 0xA0);
  const platform::Image image = Uniform(960, 480, photo);
  ASSERT_EQ(dozovAutoTinvoloOpenImage(1, &image), 1);
  static int allocations_after_stop = 0;
  allocations_after_stop = 0;
  dozovAllocateMemoryFromApp = [](SInt32 size) {
    if (dozov_StopPlayback.load() != 0) ++allocations_after_stop;
    dozovStopPlayback();
    return Allocate(size);
  };
  EXPECT_EQ(dozovAutoTinvoloPaintImage(), 0);
  ASSERT_EQ(completed.size(), 1u);
  const platform::Image& done = completed[0];
  ASSERT_EQ(done.width(), 960);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{959, 479}, std::pair{480, 240}, std::pair{10, 470}})
    EXPECT_EQ(done.Row(y)[x] & 0xFFFFFFu, photo & 0xFFFFFFu) << x << "," << y;
  // The rows of one tile at most, not the whole canvas's clone source, were set up after the stop.
  EXPECT_LE(allocations_after_stop, 2);
  dozovCleanupAutotinvoloLibrary();
}

// When the tile store cannot take another tile while a painting is set up, the failing load alerts once:
// the alert stops the painting, and the set-up stops at once instead of failing on every tile that follows.
TEST_F(EngineInterfaceTest, ATileStoreThatIsFullDuringTheSetUpGivesOneAlertAndEndsThePainting) {
  ASSERT_EQ(Init(), 0);
  SetView();
  const platform::Image image = Uniform(1920, 480, platform::MakePixel(0x20, 0x60, 0xA0));
  ASSERT_EQ(dozovAutoTinvoloOpenImage(1, &image), 1);
  // No tile beyond those in use, and no swap store to take a dirty tile's pixels.
  ITileManager* pool = ITileManager::instance();
  pool->max_tiles = static_cast<UInt32>(pool->used_tiles);
  pool->swap_slot_size = 0;
  lines.clear();
  EXPECT_EQ(dozovAutoTinvoloPaintImage(), 0);
  const auto alerts = std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.find("alert") != std::string::npos; });
  EXPECT_EQ(alerts, 1) << ::testing::PrintToString(lines);
  dozovCleanupAutotinvoloLibrary();
}

TEST_F(EngineInterfaceTest, AStopBeforeOpenBuildsNothingAndTheCleanUpCompletes) {
  ASSERT_EQ(Init(), 0);
  SetView();
  dozovStopPlayback();
  const platform::Image image = Uniform(3, 3, 0x102030);
  EXPECT_EQ(dozovAutoTinvoloOpenImage(1, &image), 0);
  EXPECT_EQ(dozov_Canvas, nullptr);
  EXPECT_EQ(dozovAutoTinvoloPaintImage(), 0);
  EXPECT_TRUE(completed.empty());
  dozovCleanupAutotinvoloLibrary();
  EXPECT_EQ(grain_body, nullptr);
  // The next initialisation clears the stop.
  ReleaseArena();
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(dozov_StopPlayback.load(), 0);
  dozovCleanupAutotinvoloLibrary();
}

TEST_F(EngineInterfaceTest, AStopDuringPaintingAnswersZeroYetReportsCompletionAndTheImage) {
  ASSERT_EQ(Init(), 0);
  SetView();
  const platform::Image image = Uniform(5, 5, platform::MakePixel(0x40, 0x50, 0x60));
  ASSERT_EQ(dozovAutoTinvoloOpenImage(2, &image), 1);
  // The application asks to stop while the painting call runs: here from its progress callback.
  dozovSetProgress = [](float p) {
    progress.push_back(p);
    dozovStopPlayback();
  };
  EXPECT_EQ(dozovAutoTinvoloPaintImage(), 0);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1.0f);
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_FALSE(completed[0].empty());
  dozovCleanupAutotinvoloLibrary();
}

TEST_F(EngineInterfaceTest, AFailingPictureInitRaisesAlert9876Index6AndStopsStartUp) {
  static int last_step = 0;
  last_step = 0;
  set_startup_step_hook([](int step) {
    last_step = step;
    return step != 9;  // picture_init
  });
  EXPECT_EQ(Init(), 1);
  EXPECT_FALSE(tinvolo_engine_started);
  EXPECT_EQ(last_step, 9);  // no later step was reached
  EXPECT_TRUE(wk_suppress_progress);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("stop alert 9876_6", 0), 0u) << lines.back();
  EXPECT_EQ(fBrushes, nullptr);  // brush_init (step 11) never ran

  SetView();
  const platform::Image image = Uniform(2, 2, 0x101010);
  EXPECT_EQ(dozovAutoTinvoloOpenImage(1, &image), 0);
  EXPECT_EQ(dozovAutoTinvoloPaintImage(), 0);
  dozovCleanupAutotinvoloLibrary();
  EXPECT_EQ(dozov_Canvas, nullptr);

  // The next painting starts in full again.
  set_startup_step_hook(nullptr);
  ReleaseArena();
  EXPECT_EQ(Init(), 0);
  EXPECT_FALSE(wk_suppress_progress);
  dozovCleanupAutotinvoloLibrary();
}

TEST_F(EngineInterfaceTest, FailuresWithoutAnAlertStillEndStartUp) {
  // RIP_init (14), the paper grain (17) and the colour-mix tables (20) fail silently.
  for (int failing : {14, 17, 20}) {
    static int fail_at = 0;
    fail_at = failing;
    lines.clear();
    set_startup_step_hook([](int step) { return step != fail_at; });
    EXPECT_EQ(Init(), 1) << failing;
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("stop alert", 0) == 0; }))
        << failing;
    dozovCleanupAutotinvoloLibrary();
    ReleaseArena();
  }
}

// The finished canvas is rendered into an image of its own: the application's memory running out at the
// painting's end (its window buffer gone, no block granted) does not keep it from being made. When it cannot
// be rendered at all (here: the display's scratch gone), the painting is not reported finished, and is not
// handed the last painting's image as its own.
TEST_F(EngineInterfaceTest, TheFinishedCanvasIsRenderedOrThePaintingFails) {
  struct Case {
    const char* at_the_end;
    bool scratch_gone;
  };
  const Case cases[] = {{"no application memory", false}, {"no display scratch", true}};
  static bool refusing = false;
  static bool scratch_gone = false;
  static UInt32** scratch = nullptr;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.at_the_end);
    // A painting of another colour before: its image is the one a failure could hand over again.
    ASSERT_EQ(Cycle(Uniform(128, 96, platform::MakePixel(0xF0, 0x10, 0x10))), kPaintingFinished);
    ASSERT_FALSE(dozovGetCanvasImage().empty());
    completed.clear();

    refusing = false;
    scratch_gone = k.scratch_gone;
    ASSERT_EQ(Init(), 0);
    SetView();
    const platform::Image image = Uniform(128, 96, platform::MakePixel(0x10, 0x10, 0xF0));
    ASSERT_EQ(dozovAutoTinvoloOpenImage(1, &image), 1);
    dozovAllocateMemoryFromApp = [](SInt32 size) { return refusing ? nullptr : Allocate(size); };
    // The painting reports its end just before the finished canvas is rendered.
    dozovSetProgress = [](float p) {
      progress.push_back(p);
      if (p < 1.0f) return;
      refusing = true;
      span_buffer = nullptr;
      span_buffer_size = 0;
      span_buffer_memory_allocated = 0;
      if (scratch_gone) scratch = std::exchange(ppof_buf, nullptr);
    };
    lines.clear();
    const int painted = dozovAutoTinvoloPaintImage();
    if (scratch != nullptr) ppof_buf = std::exchange(scratch, nullptr);
    refusing = false;
    if (k.scratch_gone) {
      EXPECT_EQ(painted, kPaintingStopped);
      EXPECT_TRUE(completed.empty());
      EXPECT_TRUE(dozovGetCanvasImage().empty());
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.rfind("error: the finished painting", 0) == 0; }),
                1)
          << ::testing::PrintToString(lines);
    } else {
      EXPECT_EQ(painted, kPaintingFinished);
      canvas* c = canvas::main_buffer;
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(completed.size(), 1u);
      ASSERT_EQ(completed[0].width(), 128);
      ASSERT_EQ(completed[0].height(), 96);
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{127, 95}, std::pair{64, 48}})
        EXPECT_EQ(completed[0].Pixel(x, y) & 0xFFFFFFu, CanvasPixel(c, x, y) & 0xFFFFFFu) << x << "," << y;
    }
    dozovCleanupAutotinvoloLibrary();
    ReleaseArena();
  }
}

TEST_F(EngineInterfaceTest, TwoPaintingsInARowReuseTheAutoPaintingObject) {
  const platform::Image image = Uniform(4, 3, 0x204060);
  EXPECT_EQ(Cycle(image), 1);
  AutoPainting* first = AutoPainting::instance();
  EXPECT_EQ(Cycle(image, 4), 1);
  EXPECT_EQ(AutoPainting::instance(), first);
  EXPECT_EQ(completed.size(), 2u);
}

TEST_F(EngineInterfaceTest, ADocumentThatCannotBeReadOpensNothing) {
  ASSERT_EQ(Init(&Resize), 0);
  TKdStringUTF8 path("");
  EXPECT_FALSE(open_document(path, false, nullptr, nullptr, nullptr, false));
  EXPECT_EQ(dozov_Canvas, nullptr);
  EXPECT_EQ(resizes, 0);
  dozovCleanupAutotinvoloLibrary();
}

size_t AllocatedBytes() {
#ifdef TINVOLO_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

TEST_F(EngineInterfaceTest, TwoHundredPaintingsLeaveNoGrowth) {
  const platform::Image image = Uniform(16, 12, 0x336699);
  // The first paintings make the singletons that live for the whole process.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Cycle(image), 1);
  completed.clear();
  progress.clear();
  const size_t before = AllocatedBytes();
  for (int i = 0; i < 190; ++i) {
    ASSERT_EQ(Cycle(image), 1) << i;
    completed.clear();
    progress.clear();
  }
  const size_t after = AllocatedBytes();
  // Nothing that a painting makes may stay behind: a leaked canvas alone would take kilobytes a cycle, so
  // 190 cycles would leave hundreds of kilobytes. The C library counts the freed blocks it keeps cached per
  // size as in use; whole paintings of strokes leave some tens of kilobytes there.
  EXPECT_LT(after, before + 64 * 1024) << before << " -> " << after;
}

}  // namespace
