// The engine bridge over the real painting engine, on a detached worker thread as the slideshow paints,
// with the main thread spinning its run loop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/slideshow/engine_bridge.h"
#include "app/slideshow/painting_memory_arena.h"
#include "app/slideshow/tests/picture_output.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"

namespace lumavista {
namespace {

// A small photograph: a sky gradient over a dark field with a bright disc.
platform::Image Photo() {
  platform::PixelBuffer pixels(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      uint32_t p = platform::MakePixel(static_cast<uint8_t>(80 + y * 2), static_cast<uint8_t>(120 + y * 2), 230);
      if (y > 30) p = platform::MakePixel(40, static_cast<uint8_t>(90 + x), 30);
      if ((x - 44) * (x - 44) + (y - 16) * (y - 16) < 64) p = platform::MakePixel(250, 200, 60);
      pixels.Row(y)[x] = p;
    }
  return platform::Image(std::move(pixels));
}

// What the callbacks of one run saw, and on which threads. Written on the worker only; read once the main
// thread has seen `done`.
struct BridgeRun {
  struct Event {
    std::string what;
    float progress = 0;
    PaintViewRect rect{};
    std::thread::id thread;
  };
  std::vector<Event> events;
  platform::Image painting;
  bool result = false;
  bool delivered = false;
  std::thread::id worker;
  std::vector<std::string> log;
  int bands_drawn_on_main = 0;  // main thread only
  std::atomic<bool> done{false};
};

// Plays the photo through a bridge over the real engine on a detached worker, as the slideshow does:
// the main thread spins its run loop meanwhile, and each band is handed to it to be drawn (copied) while
// the worker waits. `before` runs on the main thread first with the bridge (to stop it, for instance).
std::shared_ptr<BridgeRun> PlayOnWorker(void (*before)(CAutoTinvoloInterface&)) {
  platform::MainThreadScope main_thread;
  auto run = std::make_shared<BridgeRun>();
  auto log_mutex = std::make_shared<std::mutex>();
  auto bridge = std::make_shared<CAutoTinvoloInterface>(realEngineFunctions(), nullptr,
                                                        [run, log_mutex](std::string_view line) {
                                                          std::lock_guard lock(*log_mutex);
                                                          run->log.emplace_back(line);
                                                        });
  EXPECT_TRUE(bridge->claimRun());
  if (before != nullptr) before(*bridge);

  platform::startDetachedThread([run, bridge] {
    run->worker = std::this_thread::get_id();
    const AutotinvoloStyleSettings settings;
    const std::string resources = testing::ResourceFolder();
    const platform::Image photo = Photo();
    PaintingMemoryArena arena;  // the worker's, for this painting only
    auto event = [&](const char* what, float p = 0, PaintViewRect r = {}) {
      run->events.push_back(BridgeRun::Event{what, p, r, std::this_thread::get_id()});
    };
    run->result = bridge->playWithViewBounds(
        ViewBounds{0, 0, static_cast<float>(photo.width()), static_cast<float>(photo.height())},
        [&](const platform::Image& band, PaintViewRect rect, float p) {
          event("update", p, rect);
          // The band buffer is the engine's until the callback returns: the main thread copies it first.
          platform::RunLoop::main()->performAndWait([&] {
            EXPECT_TRUE(platform::onMainThread());
            EXPECT_EQ(band.Copy().width(), static_cast<int>(rect.width));
            ++run->bands_drawn_on_main;
          });
        },
        {},
        [&](const platform::Image& painting) {
          run->painting = platform::Image(painting.Copy());
          event("completed");
        },
        [&](float p) { event("progress", p); }, [&](int32_t size) { return arena.allocate(size); },
        [&] { event("hide-busy"); }, resources.c_str(), false, photo, 1, [&] { event("pause"); }, settings);
    run->delivered = bridge->lastRunDeliveredPainting();
    bridge->releaseRun();
    run->done.store(true);
  });
  main_thread.loop().runWhile([&] { return !run->done.load(); });
  return run;
}

TEST(EngineBridgeRealEngine, PaintsASmallPhotoOnAWorkerThreadWithEveryCallbackThere) {
  const std::shared_ptr<BridgeRun> played = PlayOnWorker(nullptr);
  const BridgeRun& run = *played;
  ASSERT_TRUE(run.result);
  EXPECT_TRUE(run.delivered);
  ASSERT_FALSE(run.events.empty());

  int hide_busy = 0, completed = 0;
  for (const BridgeRun::Event& e : run.events) {
    EXPECT_EQ(e.thread, run.worker) << e.what << " called off the worker";
    hide_busy += e.what == "hide-busy";
    completed += e.what == "completed";
    if (e.what == "update") {
      EXPECT_GE(e.rect.x, 0.0f);
      EXPECT_GE(e.rect.y, 0.0f);
      EXPECT_GT(e.rect.width, 0.0f);
      EXPECT_GT(e.rect.height, 0.0f);
      EXPECT_LE(e.rect.x + e.rect.width, 64.0f);
      EXPECT_LE(e.rect.y + e.rect.height, 48.0f);
    }
  }
  EXPECT_GE(hide_busy, 1);
  EXPECT_GT(run.bands_drawn_on_main, 0);
  EXPECT_EQ(completed, 1);
  ASSERT_GE(run.events.size(), 2u);
  EXPECT_EQ(run.events.back().what, "completed");
  const BridgeRun::Event& before_last = run.events[run.events.size() - 2];
  EXPECT_EQ(before_last.what, "progress");
  EXPECT_EQ(before_last.progress, 1.0f);
  float last = 0;
  for (const BridgeRun::Event& e : run.events)
    if (e.what == "progress" || e.what == "update") {
      EXPECT_GE(e.progress, last);
      last = e.progress;
    }

  ASSERT_EQ(run.painting.width(), 64);
  ASSERT_EQ(run.painting.height(), 48);
  testing::WriteSideBySide(Photo(), run.painting, "bridge_real_engine_64x48.png");
  ASSERT_EQ(run.log.size(), 1u);
  EXPECT_EQ(run.log[0].rfind("painting time = ", 0), 0u);
}

TEST(EngineBridgeRealEngine, AStopBeforeTheEngineStartsIsHonoured) {
  const std::shared_ptr<BridgeRun> played = PlayOnWorker([](CAutoTinvoloInterface& bridge) { bridge.stopPlayback(); });
  const BridgeRun& run = *played;
  EXPECT_FALSE(run.result);
  EXPECT_FALSE(run.delivered);
  EXPECT_TRUE(run.events.empty());  // nothing painted, nothing shown
  EXPECT_TRUE(run.log.empty());

  // The engine was cleaned up: the next claimed run paints.
  EXPECT_TRUE(PlayOnWorker(nullptr)->result);
}

}  // namespace
}  // namespace lumavista
