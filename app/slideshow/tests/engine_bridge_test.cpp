// The engine bridge against the fake engine: the call sequence and its arguments, stopping, failures, the
// time log and the per-run callbacks.
#include "app/slideshow/engine_bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/slideshow/painting_memory_arena.h"
#include "app/testing/fake_engine.h"

namespace lumavista {
namespace {

using testing::FakeEngine;

platform::Image Photo(int width, int height) {
  platform::PixelBuffer pixels(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5), 90);
  return platform::Image(std::move(pixels));
}

struct RectCase {
  ViewBounds bounds;
  ::Rect expected;  // the engine's (top, left, bottom, right), named from the global namespace: a neighbour in a
                   // unity batch may bring the view layer's Rect here
};

TEST(ToolboxViewRect, TruncatesTheOriginAndAddsTheSizeToTheTruncatedOrigin) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const RectCase cases[] = {
      {{10.7f, 20.2f, 100.6f, 50.9f}, {20, 10, 70, 110}},
      {{-0.5f, 0.0f, 10.0f, 10.0f}, {0, 0, 10, 10}},
      {{-1.9f, -2.5f, 4.0f, 4.0f}, {-2, -1, 2, 3}},     // toward zero, then -1 + 4.0 and -2 + 4.0
      {{0.0f, 0.0f, 1024.0f, 768.0f}, {0, 0, 768, 1024}},
      {{40000.0f, 0.0f, 1.0f, 1.0f}, {0, -25536, 1, -25535}},  // reduced to 16 bits
      {{nan, 3.0f, 5.0f, nan}, {3, 0, 0, 5}},           // not a number counts as 0
  };
  for (const RectCase& c : cases) {
    const ::Rect r = toolboxViewRect(c.bounds);
    EXPECT_EQ(r.top, c.expected.top) << c.bounds.x << "," << c.bounds.y;
    EXPECT_EQ(r.left, c.expected.left) << c.bounds.x << "," << c.bounds.y;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.bounds.x << "," << c.bounds.y;
    EXPECT_EQ(r.right, c.expected.right) << c.bounds.x << "," << c.bounds.y;
  }
}

TEST(PaintingTimeLogLine, UsesSecondsBelowAMinuteAndMinutesFromAMinuteOn) {
  EXPECT_EQ(paintingTimeLogLine(59.99), "painting time = 59.99 seconds.\n");
  EXPECT_EQ(paintingTimeLogLine(60.0), "painting time = 1 min and 0.00 seconds.\n");
  EXPECT_EQ(paintingTimeLogLine(125.5), "painting time = 2 min and 5.50 seconds.\n");
  EXPECT_EQ(paintingTimeLogLine(0.0), "painting time = 0.00 seconds.\n");
}

TEST(PaintingMemoryArena, HandsOutZeroFilledBlocksUntilReleased) {
  PaintingMemoryArena arena;
  auto* block = static_cast<uint8_t*>(arena.allocate(4096));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  EXPECT_NE(arena.allocate(0), nullptr);
  EXPECT_EQ(arena.allocate(-1), nullptr);
  EXPECT_EQ(arena.blockCount(), 2u);
  EXPECT_EQ(arena.bytes(), 4096u);
  // Uncleared blocks are aligned alike, counted alike and freed with the rest.
  void* uncleared = arena.allocateUncleared(65536);
  ASSERT_NE(uncleared, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(uncleared) % 16, 0u);
  EXPECT_EQ(arena.allocateUncleared(-1), nullptr);
  EXPECT_EQ(arena.blockCount(), 3u);
  EXPECT_EQ(arena.bytes(), 4096u + 65536u);
  arena.release();
  EXPECT_EQ(arena.blockCount(), 0u);
  EXPECT_NE(arena.allocate(16), nullptr);  // usable again; the destructor frees it
}

// One bridge over the fake engine, with its log lines and a clock the test moves.
class EngineBridgeTest : public ::testing::Test {
 protected:
  // What one run's callbacks saw, in order.
  struct Seen {
    std::vector<std::string> events;
    std::vector<float> progress;
    std::vector<PaintViewRect> bands;
    platform::Image painting;
    int completed = 0;
  };

  bool Play(const platform::Image& picture, int style = 1, ResizeViewCallback resize = {}) {
    return bridge.playWithViewBounds(
        ViewBounds{0, 0, static_cast<float>(picture.width()), static_cast<float>(picture.height())},
        [this](const platform::Image& band, PaintViewRect rect, float p) {
          seen.events.push_back("update");
          seen.bands.push_back(rect);
          EXPECT_EQ(band.width(), static_cast<int>(rect.width));
          EXPECT_EQ(band.height(), static_cast<int>(rect.height));
          seen.progress.push_back(p);
        },
        std::move(resize),
        [this](const platform::Image& painting) {
          seen.events.push_back("completed");
          seen.painting = platform::Image(painting.Copy());
          ++seen.completed;
        },
        [this](float p) {
          seen.events.push_back("progress");
          seen.progress.push_back(p);
        },
        [this](int32_t size) { return arena.allocate(size); }, [this] { seen.events.push_back("hide-busy"); },
        "/opt/lumavista/resources", false, picture, style, [this] { seen.events.push_back("pause"); }, settings);
  }

  std::vector<std::string> Log() {
    std::lock_guard lock(log_mutex);
    return log;
  }

  FakeEngine engine;
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::mutex log_mutex;
  std::vector<std::string> log;
  CAutoTinvoloInterface bridge{FakeEngine::functions(), clock,
                               [this](std::string_view line) {
                                 std::lock_guard lock(log_mutex);
                                 log.emplace_back(line);
                               }};
  AutotinvoloStyleSettings settings;
  PaintingMemoryArena arena;
  Seen seen;
};

TEST_F(EngineBridgeTest, ARunCallsTheEngineInOrderWithTheViewRectangleTwiceAndTheStyleBlock) {
  settings.setOilPaintingLoop5(0x90000);
  const platform::Image photo = Photo(64, 48);
  EXPECT_TRUE(Play(photo, 9));

  EXPECT_EQ(engine.calls(), (std::vector<std::string>{"init", "setViewRect", "open", "paint", "cleanup"}));
  EXPECT_TRUE(engine.protocolErrors().empty());
  const ::Rect global = engine.lastGlobalRect(), local = engine.lastLocalRect();
  EXPECT_EQ(std::vector<int>({global.top, global.left, global.bottom, global.right}),
            std::vector<int>({0, 0, 48, 64}));
  EXPECT_EQ(std::memcmp(&global, &local, sizeof global), 0);
  EXPECT_EQ(engine.lastPaintStyle(), 9);
  EXPECT_EQ(engine.lastApplicationPath(), "/opt/lumavista/resources");
  EXPECT_EQ(engine.lastEnableBatchDraw(), 0);
  EXPECT_FALSE(engine.lastResizeCallbackGiven());  // an empty callback goes to the engine as none
  EXPECT_TRUE(engine.lastPauseCallbackGiven());
  const PaintingStyleConfig block = engine.lastStyleBlock(), expected = settings.paintingStyleConfig();
  EXPECT_EQ(std::memcmp(&block, &expected, sizeof block), 0);

  // The fake paints 4 bands: the first shown band hides the busy indicator; 1.0 just before the painting.
  EXPECT_EQ(seen.events, (std::vector<std::string>{"hide-busy", "update", "progress", "update", "progress", "update",
                                                   "progress", "update", "progress", "progress", "completed"}));
  EXPECT_EQ(seen.progress.back(), 1.0f);
  EXPECT_TRUE(bridge.lastRunDeliveredPainting());
  ASSERT_EQ(seen.painting.width(), 64);
  EXPECT_EQ(seen.painting.Pixel(10, 40), photo.Pixel(10, 40));
  EXPECT_EQ(Log(), std::vector<std::string>{"painting time = 0.00 seconds.\n"});
  EXPECT_GT(arena.blockCount(), 0u);  // the band buffer came from the worker's arena
}

TEST_F(EngineBridgeTest, TheTimeLogTakesItsFormFromTheEngineRunsLength) {
  using std::chrono::milliseconds;
  const milliseconds lengths[] = {milliseconds(59990), milliseconds(60000), milliseconds(125500)};
  const char* lines[] = {"painting time = 59.99 seconds.\n", "painting time = 1 min and 0.00 seconds.\n",
                         "painting time = 2 min and 5.50 seconds.\n"};
  for (int i = 0; i < 3; ++i) {
    // The clock moves while the engine paints, so the time spans exactly the paint call.
    engine.beforeBand = [&, i](int band) {
      if (band == 0) clock->advance(lengths[i]);
    };
    clock->advanceTo(std::chrono::seconds(1000 * (i + 1)));  // whole seconds: the difference is the length
    EXPECT_TRUE(Play(Photo(16, 16)));
    EXPECT_EQ(Log().back(), lines[i]);
  }
}

TEST_F(EngineBridgeTest, AFailedOpenStillCleansUpAndAnswersNoWithoutPainting) {
  engine.openSucceeds = false;
  EXPECT_FALSE(Play(Photo(32, 32)));
  EXPECT_EQ(engine.calls(), (std::vector<std::string>{"init", "setViewRect", "open", "cleanup"}));
  EXPECT_TRUE(Log().empty());  // no painting, no time
  EXPECT_TRUE(seen.events.empty());
  EXPECT_FALSE(bridge.lastRunDeliveredPainting());

  // The engine refuses an empty picture the same way.
  engine.openSucceeds = true;
  EXPECT_FALSE(Play(platform::Image()));
  EXPECT_EQ(engine.calls().back(), "cleanup");
}

TEST_F(EngineBridgeTest, AStoppedPaintingAnswersNoAfterTheCompletedCallbackRan) {
  engine.beforeBand = [this](int band) {
    if (band == 2) bridge.stopPlayback();
  };
  EXPECT_FALSE(Play(Photo(64, 48)));
  EXPECT_EQ(engine.bandsPainted(), 2);
  EXPECT_EQ(seen.completed, 1);
  EXPECT_EQ(seen.events.back(), "completed");
  EXPECT_TRUE(bridge.lastRunDeliveredPainting());
  EXPECT_EQ(seen.progress.back(), 1.0f);
  EXPECT_EQ(Log().size(), 1u);  // a painting that ran is timed, stopped or not
  EXPECT_EQ(engine.calls().back(), "cleanup");
  // The half-painted picture: the photograph above, white below.
  EXPECT_EQ(seen.painting.Pixel(5, 5), Photo(64, 48).Pixel(5, 5));
  EXPECT_EQ(seen.painting.Pixel(5, 40), 0xFFFFFFu);
}

TEST_F(EngineBridgeTest, AChangedStyleValueReachesTheNextPictureOnly) {
  // The editor saves while the first picture paints.
  engine.beforeBand = [this](int band) {
    if (band == 1) settings.setImpressionistPaintingLoop2(0x50000);
  };
  EXPECT_TRUE(Play(Photo(16, 16)));
  EXPECT_EQ(engine.lastStyleBlock().impressionistPaintingLoop2, 0x10000);
  engine.beforeBand = nullptr;
  EXPECT_TRUE(Play(Photo(16, 16)));
  EXPECT_EQ(engine.lastStyleBlock().impressionistPaintingLoop2, 0x50000);
}

TEST_F(EngineBridgeTest, AStopBeforeTheRunIsHonouredAndClearedOnlyByTheNextClaim) {
  ASSERT_TRUE(bridge.claimRun());
  bridge.stopPlayback();  // before the worker reaches the engine; the initialisation clears the engine's flag
  EXPECT_FALSE(Play(Photo(32, 32)));
  EXPECT_EQ(engine.calls(), (std::vector<std::string>{"init", "setViewRect", "cleanup"}));
  EXPECT_TRUE(engine.stopFlag());  // asked for again after the initialisation
  EXPECT_TRUE(Log().empty());
  EXPECT_FALSE(bridge.lastRunDeliveredPainting());

  // Still requested for another run by the same worker; a new claim starts afresh.
  EXPECT_FALSE(Play(Photo(32, 32)));
  EXPECT_FALSE(bridge.claimRun());  // held
  bridge.releaseRun();
  ASSERT_TRUE(bridge.claimRun());
  EXPECT_FALSE(bridge.stopRequested());
  EXPECT_TRUE(Play(Photo(32, 32)));
  bridge.releaseRun();
}

TEST_F(EngineBridgeTest, AStopDuringTheOpenSkipsThePainting) {
  // The resize callback runs inside the open.
  EXPECT_FALSE(Play(Photo(32, 32), 1, [this](float, float) { bridge.stopPlayback(); }));
  EXPECT_EQ(engine.calls(), (std::vector<std::string>{"init", "setViewRect", "open", "cleanup"}));
  EXPECT_TRUE(Log().empty());
}

TEST_F(EngineBridgeTest, TheForwardersEachMakeTheirOneEngineCall) {
  bridge.paintInBackground(true);
  EXPECT_TRUE(engine.inBackground());
  bridge.paintInBackground(false);
  EXPECT_FALSE(engine.inBackground());
  bridge.refreshEntireCanvas();
  EXPECT_EQ(engine.refreshCalls(), 1);
  EXPECT_TRUE(bridge.getCanvasImage().empty());  // before the first painting
  EXPECT_TRUE(Play(Photo(8, 8)));
  EXPECT_EQ(bridge.getCanvasImage().width(), 8);
  bridge.stopPlayback();
  EXPECT_EQ(engine.stopCalls(), 1);
  EXPECT_TRUE(engine.calls().size() == 5u);  // the forwarders add no call of the run sequence
}

TEST_F(EngineBridgeTest, ACallbackThatThrowsStopsThePaintingInsteadOfUnwindingThroughTheEngine) {
  int updates = 0;
  const bool painted = bridge.playWithViewBounds(
      ViewBounds{0, 0, 32, 32},
      [&](const platform::Image&, PaintViewRect, float) {
        ++updates;
        throw std::runtime_error("view gone");
      },
      {}, [](const platform::Image&) {}, {}, [this](int32_t size) { return arena.allocate(size); }, {}, "", false,
      Photo(32, 32), 1, {}, settings);
  EXPECT_FALSE(painted);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(engine.calls().back(), "cleanup");
  EXPECT_TRUE(bridge.lastRunDeliveredPainting());
  EXPECT_EQ(Log().front(), "engine callback failed, painting stopped: view gone\n");
}

TEST_F(EngineBridgeTest, ARunStartedFromInsideARunIsRefused) {
  bool inner = true;
  engine.beforeBand = [&](int band) {
    if (band == 0) inner = Play(Photo(8, 8));
  };
  EXPECT_TRUE(Play(Photo(16, 16)));
  EXPECT_FALSE(inner);
  EXPECT_EQ(Log().front(), "painting refused: the engine is painting another picture\n");
  EXPECT_TRUE(engine.protocolErrors().empty());
}

// The painting worker's view: the run on a thread of its own, stopped from the test's thread while it
// paints. Runs under ThreadSanitizer too.
TEST_F(EngineBridgeTest, AWorkerRunIsStoppedFromAnotherThreadWhileItPaints) {
  std::mutex m;
  std::condition_variable cv;
  bool painting = false, stopped = false;
  engine.bands = 8;
  engine.beforeBand = [&](int band) {
    if (band != 3) return;
    std::unique_lock lock(m);
    painting = true;
    cv.notify_all();
    cv.wait(lock, [&] { return stopped; });
  };
  std::atomic<int> result{-1};
  std::thread::id worker_id;
  std::vector<std::thread::id> callback_threads;
  std::thread worker([&] {
    worker_id = std::this_thread::get_id();
    ASSERT_TRUE(bridge.claimRun());
    result = bridge.playWithViewBounds(
        ViewBounds{0, 0, 32, 32},
        [&](const platform::Image&, PaintViewRect, float) { callback_threads.push_back(std::this_thread::get_id()); },
        {}, [&](const platform::Image&) { callback_threads.push_back(std::this_thread::get_id()); },
        [&](float) { callback_threads.push_back(std::this_thread::get_id()); },
        [&](int32_t size) { return arena.allocate(size); }, {}, "", false, Photo(32, 32), 1, {}, settings);
    bridge.releaseRun();
  });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return painting; });
  }
  bridge.stopPlayback();
  {
    std::lock_guard lock(m);
    stopped = true;
  }
  cv.notify_all();
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(engine.bandsPainted(), 3);
  ASSERT_FALSE(callback_threads.empty());
  for (const std::thread::id& id : callback_threads) EXPECT_EQ(id, worker_id);
}

}  // namespace
}  // namespace lumavista
