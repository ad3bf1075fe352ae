// The slideshow screen's painting worker, engine callbacks, timer and navigation, over the fake engine on
// a virtual clock: what a painting keeps when it is interrupted, how the show moves on, and that only one
// engine run happens at a time.
#include "app/slideshow/canvas_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/cache.h"
#include "app/shell/slide_show_manager.h"
#include "app/shell/tests/app_fixture.h"
#include "app/testing/fake_engine.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/services/fakes.h"
#include "platform/ui/window.h"

namespace lumavista {
namespace {

namespace fs = std::filesystem;
using platform::MainThreadScope;
using platform::RunLoop;
using platform::VirtualClock;
using platform::ui::Rect;
using testing::FakeEngine;

// The screens around the slideshow: the option menu appears and goes with each tap.
class FakeHooks : public CanvasControllerHooks {
 public:
  bool optionMenuVisible() const override { return menu; }
  bool sharePanelVisible() const override { return share; }
  void touchesEnded() override {
    ++taps;
    menu = !menu;
  }
  void showPlayControls() override {}
  void UpdateCaption() override { ++captions; }
  void ShowHideCommentViews() override {}
  void stopMusic() override { ++music_stops; }
  bool splashScreenVisible() const override { return splash; }
  void setSplashScreenVisible(bool visible) override { splash = visible; }
  void hideActivityIndicator() override { ++activity_hidden; }
  void removeSplashScreen() override { ++splash_removed; }
  void keepScreenAwake(bool awake) override { awake_ = awake; }

  bool menu = false;
  bool share = false;
  bool splash = false;
  bool awake_ = false;
  int taps = 0;
  int captions = 0;
  int music_stops = 0;
  int activity_hidden = 0;
  int splash_removed = 0;
};

// The canvas's surroundings. The painting's update callback asks it about the foreground after each band:
// a test can hang that update there until it lets go.
class NoEnvironment : public CanvasEnvironment {
 public:
  int32_t transition() const override {
    const auto item = Cache::cache().slideShowSettings->GetSelectedTransition();
    return item != nullptr ? item->menuID : 0;
  }
  bool applicationEnteredForeground() const override {
    if (hang_update.exchange(false)) {
      update_hung.store(true);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!let_go.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  mutable std::atomic<bool> hang_update{false};
  mutable std::atomic<bool> update_hung{false};
  std::atomic<bool> let_go{false};
  void setApplicationEnteredForeground(bool) override {}
  void refreshEntireCanvas() override {}
};

std::vector<uint8_t> PhotoPng(int32_t width, int32_t height, uint8_t tint) {
  platform::PixelBuffer buffer(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      buffer.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(x * 3), tint, static_cast<uint8_t>(y * 4));
  return platform::EncodePng(platform::Image(std::move(buffer)));
}

class CanvasControllerTest : public testing::AppDataTest {
 protected:
  void SetUp() override {
    AppDataTest::SetUp();
    main.emplace(clock);
    previous_sink = platform::SetLogSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(log_mutex);
      log.emplace_back(line);
    });
    auto settings = std::make_shared<SlideShow>();
    for (int32_t id : {21, 22, 23}) {
      auto item = std::make_shared<MenuItem>();
      item->menuID = id;
      settings->transitions.push_back(item);
    }
    settings->selectedTransition = 21;
    settings->speed = 1;
    settings->updateOnSpeedChange();
    settings->slideShowSources = picture_sources::kDevice;
    Cache::cache().slideShowSettings = settings;
    Cache::cache().preferredStockImageIndex = -1;
    UsePictures(3);

    engine.bands = 6;
    hooks = std::make_shared<FakeHooks>();
    hold_band.store(-1);
    installHold();
    bridge = std::make_shared<CAutoTinvoloInterface>(FakeEngine::functions(), clock, [](std::string_view) {});
    window.emplace(platform::ui::Size{320, 240});
    root = std::make_shared<platform::ui::View>(Rect(0, 0, 320, 240));
    window->setRootView(root);
    environment = std::make_shared<NoEnvironment>();
    canvas = std::make_shared<Canvas>(Rect(0, 0, 320, 240), environment);
    root->addSubview(canvas);
    history = std::make_shared<HistoryViewController>();
    history->view().setFrame(Rect(0, 160, 320, 67));
    root->addSubview(history->view().shared_from_this());

    controller = std::make_shared<CanvasController>(manager, hooks);
    controller->view = root;
    controller->canvas = canvas;
    controller->historyController = history;
    controller->autoTinvoloInterface = bridge;
    controller->busyIndicator = std::make_shared<platform::ui::ActivityIndicator>();
    controller->applicationPath = "/bundle";
    main->loop().runOnce();
  }

  void TearDown() override {
    if (!controller->released()) controller->releaseResources();
    // Every worker ends before the manager and the main loop go.
    spinUntil([] { return platform::runningDetachedThreads() == 0; }, 0.0);
    controller.reset();
    history.reset();
    canvas.reset();
    root.reset();
    environment.reset();
    window.reset();
    platform::SetLogSink(previous_sink);
    main.reset();
    AppDataTest::TearDown();
  }

  void UsePictures(int count) {
    SlideShow& settings = *Cache::cache().slideShowSettings;
    settings.pictures.clear();
    manager.pictureArrayIndex.clear();
    for (int i = 0; i < count; ++i) {
      const fs::path file = Cache::photoLibraryPath() / (std::to_string(i + 1) + ".jpg");
      const std::vector<uint8_t> png = PhotoPng(40, 30, static_cast<uint8_t>(60 * i));
      platform::WriteFileAtomically(file, std::span<const uint8_t>(png));
      auto picture = std::make_shared<Picture>();
      picture->isiPadPicture = true;
      picture->pid = std::to_string(i + 1);
      picture->URL = file.string();
      settings.pictures.push_back(picture);
      manager.pictureArrayIndex.push_back(i);
    }
    manager.slideShowIndex = -1;
    manager.lastSlideShowIndex = 0;
  }

  std::shared_ptr<Picture> pictureAt(int32_t position) {
    return Cache::cache().slideShowSettings->pictures[static_cast<size_t>(manager.pictureArrayIndex[static_cast<size_t>(position)])];
  }

  // Runs the main loop, moving the virtual clock a frame per pass, until `done` or `virtual_seconds` of
  // virtual time have passed (0: no virtual limit). A real-time limit keeps a broken case from hanging.
  bool spinUntil(const std::function<bool()>& done, double virtual_seconds = 30.0) {
    const auto real_end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto virtual_end = clock->now() + std::chrono::nanoseconds(static_cast<int64_t>(virtual_seconds * 1e9));
    while (!done()) {
      if (std::chrono::steady_clock::now() > real_end) return false;
      if (virtual_seconds > 0 && clock->now() >= virtual_end) return false;
      clock->advance(platform::ui::kAnimationFrameInterval);
      main->loop().runOnce();
    }
    return true;
  }
  // Runs the main loop until no worker is left, moving the virtual clock only while the canvas
  // cross-fades, so the slideshow timer does not move the show on meanwhile.
  bool settle() {
    const auto real_end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (CanvasController::autoPaintRunning() || platform::runningDetachedThreads() != 0) {
      if (std::chrono::steady_clock::now() > real_end) return false;
      if (!canvas->isAnimationCompleted()) clock->advance(platform::ui::kAnimationFrameInterval);
      main->loop().runOnce();
    }
    main->loop().runOnce();
    return true;
  }

  // The next painting stops before band `band` until the engine is asked to stop (once).
  void holdAtBand(int band) {
    held.store(false);
    hold_band.store(band);
  }
  void installHold() {
    engine.beforeBand = [this](int b) {
      int expected = b;
      if (!hold_band.compare_exchange_strong(expected, -1)) return;
      held.store(true);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!engine.stopFlag() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }

  std::vector<std::string> logLines() {
    std::lock_guard<std::mutex> lock(log_mutex);
    return log;
  }
  size_t countLog(std::string_view line) {
    // The log takes its lines without their line break.
    if (line.ends_with('\n')) line.remove_suffix(1);
    const auto lines = logLines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), std::string(line)));
  }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  std::optional<MainThreadScope> main;
  FakeEngine engine;
  platform::FakeHttpClient http{[](std::function<void()> task) { task(); }};
  SlideShowManager manager{http};
  std::shared_ptr<FakeHooks> hooks = std::make_shared<FakeHooks>();
  std::shared_ptr<CAutoTinvoloInterface> bridge;
  std::optional<platform::ui::Window> window;
  std::shared_ptr<platform::ui::View> root;
  std::shared_ptr<NoEnvironment> environment;
  std::shared_ptr<Canvas> canvas;
  std::shared_ptr<HistoryViewController> history;
  std::shared_ptr<CanvasController> controller;
  std::atomic<bool> held{false};
  std::atomic<int> hold_band{-1};
  std::mutex log_mutex;
  std::vector<std::string> log;
  platform::LogSink previous_sink;
};

TEST_F(CanvasControllerTest, TheFirstTickPaintsThePictureKeepsItAndRestartsTheTimer) {
  controller->StartSlideShowTimer();
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager.slideShowIndex, 0);
  EXPECT_TRUE(pictureAt(0)->isAutoPaintComplete);
  EXPECT_EQ(engine.bandsPainted(), 6);
  EXPECT_EQ(controller->stopReason.load(), kStopFinished);
  EXPECT_TRUE(fs::exists(Cache::documentsPath() / "Temp0.png"));
  ASSERT_EQ(history->thumbnailArray().size(), 1u);
  EXPECT_FALSE(controller->userActionInProgress.load());
  EXPECT_TRUE(engine.protocolErrors().empty());
  EXPECT_EQ(engine.lastApplicationPath(), "/bundle");
  // The first painting flies in and brings the controls up; they go again a second later.
  EXPECT_TRUE(hooks->menu);
  ASSERT_TRUE(spinUntil([this] { return !hooks->menu; }, 3.0));
  EXPECT_FALSE(history->thumbnailArray()[0]->hidden());
  EXPECT_TRUE(hooks->awake_);
  // Hiding the controls again starts the next picture repeatRate (5 s) later.
  ASSERT_TRUE(spinUntil([this] { return manager.slideShowIndex == 1; }, 5.5));
  ASSERT_TRUE(settle());
}

// A painting interrupted in mid-course: what is kept depends on who stopped it.
TEST_F(CanvasControllerTest, AnInterruptedPaintingIsKeptOnlyWhenNextOrTeardownSaysSo) {
  struct Case {
    const char* name;
    std::function<void(CanvasController&)> interrupt;
    bool kept;  // painted flag, thumbnail and Temp0.png
  };
  const Case cases[] = {
      {"Next", [](CanvasController& c) { c.nextButtonClicked(); }, true},
      {"Play", [](CanvasController& c) { c.playButtonClickedDueToStyleChange = true; c.playButtonClicked(); }, false},
      {"teardown", [](CanvasController& c) { c.releaseResources(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    holdAtBand(2);
    controller->StartSlideShowTimer();
    ASSERT_TRUE(spinUntil([this] { return held.load(); }));
    // Each move waits for the interrupted worker; the worker it starts next waits for the main thread
    // to pick its picture, so what is seen here is what the interrupted one left.
    const std::shared_ptr<Picture> first = pictureAt(0);
    c.interrupt(*controller);
    EXPECT_EQ(first->isAutoPaintComplete, c.kept);
    EXPECT_EQ(fs::exists(Cache::documentsPath() / "Temp0.png"), c.kept);
    if (!controller->released()) {
      const bool has_thumbnail = !history->thumbnailArray().empty() && history->thumbnailArray()[0]->slideShowIndex() == 0;
      EXPECT_EQ(has_thumbnail, c.kept);
    }
    ASSERT_TRUE(settle());
    EXPECT_TRUE(engine.protocolErrors().empty());
  }
}

TEST_F(CanvasControllerTest, TheSimpleTransitionShowsThePhotographAndRestartsTheTimer) {
  Cache::cache().slideShowSettings->selectedTransition = 23;
  controller->StartSlideShowTimer();
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager.slideShowIndex, 0);
  EXPECT_TRUE(engine.calls().empty());
  EXPECT_FALSE(pictureAt(0)->isAutoPaintComplete);
  EXPECT_FALSE(controller->userActionInProgress.load());
  ASSERT_NE(controller->slideShowTimer, nullptr);
  EXPECT_TRUE(controller->slideShowTimer->isValid());
  // repeatRate (5 s) later the next picture shows.
  ASSERT_TRUE(spinUntil([this] { return manager.slideShowIndex == 1; }, 6.0));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(engine.calls().empty());
}

TEST_F(CanvasControllerTest, ASecondWorkerWaitsForTheFirstAndTheLastRequestWins) {
  holdAtBand(1);
  controller->StartSlideShowTimer();
  ASSERT_TRUE(spinUntil([this] { return held.load(); }));
  controller->StopSlideShowTimer();
  controller->getPictureInThread(PictureSelector::GetNext);
  ASSERT_TRUE(spinUntil([this] { return countLog("Waiting for earlier auto-painting thread to finish.\n") == 1; }));
  EXPECT_EQ(manager.slideShowIndex, 0);  // the second has not picked its picture yet
  bridge->stopPlayback();                // let the first go (a stop from the timer: nothing is kept)
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager.slideShowIndex, 1);
  EXPECT_TRUE(engine.protocolErrors().empty());
}

TEST_F(CanvasControllerTest, TheLastPictureRestartsTheShowWithAnEmptyHistory) {
  UsePictures(2);
  for (int i = 0; i < 2; ++i) {
    controller->onSlideShowTimer();
    ASSERT_TRUE(settle());
    hooks->menu = false;
  }
  EXPECT_EQ(manager.slideShowIndex, 1);
  EXPECT_EQ(history->thumbnailArray().size(), 2u);
  EXPECT_FALSE(manager.CanGoToNext());
  controller->onSlideShowTimer();
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager.slideShowIndex, 0);
  ASSERT_EQ(history->thumbnailArray().size(), 1u);
  EXPECT_EQ(history->thumbnailArray()[0]->slideShowIndex(), 0);
}

TEST_F(CanvasControllerTest, APictureThatCannotBeOpenedIsLeftUnpaintedAndTheShowMovesOn) {
  engine.openSucceeds = false;
  // A stale working file from an earlier picture must not be kept for this one.
  platform::WriteFileAtomically(Cache::documentsPath() / "Temp.png", std::span<const uint8_t>(PhotoPng(8, 8, 9)));
  controller->StartSlideShowTimer();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(pictureAt(0)->isAutoPaintComplete);
  EXPECT_FALSE(fs::exists(Cache::documentsPath() / "Temp0.png"));
  EXPECT_TRUE(history->thumbnailArray().empty());
  EXPECT_FALSE(controller->userActionInProgress.load());
  ASSERT_NE(controller->slideShowTimer, nullptr);
  EXPECT_TRUE(controller->slideShowTimer->isValid());
}

TEST_F(CanvasControllerTest, ATickWhileTheControlsAreUpDoesNothing) {
  hooks->menu = true;
  controller->onSlideShowTimer();
  main->loop().runOnce();
  EXPECT_FALSE(controller->userActionInProgress.load());
  EXPECT_FALSE(controller->busyIndicator->isAnimating());
  EXPECT_EQ(platform::runningDetachedThreads(), 0);
  EXPECT_EQ(manager.slideShowIndex, -1);
}

TEST_F(CanvasControllerTest, RepaintingAPositionReplacesItsPaintingFile) {
  controller->StartSlideShowTimer();
  ASSERT_TRUE(settle());
  const std::optional<std::string> first = platform::ReadWholeFile(Cache::documentsPath() / "Temp0.png");
  ASSERT_TRUE(first.has_value());
  // Paint the same position again from a different photograph.
  pictureAt(0)->isAutoPaintComplete = false;
  pictureAt(0)->setImageData(std::make_shared<const std::vector<uint8_t>>(PhotoPng(40, 30, 250)));
  hooks->menu = false;
  controller->stopReason.store(kStopByTimer);
  controller->getPictureInThread(PictureSelector::GetCurrent);
  ASSERT_TRUE(settle());
  const std::optional<std::string> second = platform::ReadWholeFile(Cache::documentsPath() / "Temp0.png");
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
  EXPECT_EQ(*second, *platform::ReadWholeFile(Cache::documentsPath() / "Temp.png"));
}

TEST_F(CanvasControllerTest, NextOnAnUnpaintedPictureWhileNothingPaintsKeepsThePhotograph) {
  Cache::cache().slideShowSettings->selectedTransition = 23;
  controller->StartSlideShowTimer();
  ASSERT_TRUE(settle());
  Cache::cache().slideShowSettings->selectedTransition = 21;
  ASSERT_FALSE(pictureAt(0)->isAutoPaintComplete);
  hooks->menu = true;  // the controls are up: the next picture is shown, not painted
  controller->nextButtonClicked();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(pictureAt(0)->isAutoPaintComplete);
  EXPECT_TRUE(fs::exists(Cache::documentsPath() / "Temp0.png"));
  ASSERT_FALSE(history->thumbnailArray().empty());
  EXPECT_EQ(history->thumbnailArray()[0]->slideShowIndex(), 0);
  EXPECT_EQ(manager.slideShowIndex, 1);
}

TEST_F(CanvasControllerTest, BusyCommandsAreRefusedWithTheLogLine) {
  controller->userActionInProgress.store(true);
  controller->nextButtonClicked();
  controller->previousButtonClicked();
  EXPECT_EQ(countLog("User action in progress!\n"), 2u);
  EXPECT_EQ(platform::runningDetachedThreads(), 0);
}

TEST_F(CanvasControllerTest, TeardownGivesUpOnAHungScreenUpdateAfterFourSecondsAndTheWorkerEndsHarmlessly) {
  environment->hang_update.store(true);
  controller->StartSlideShowTimer();
  ASSERT_TRUE(spinUntil([this] { return environment->update_hung.load(); }));
  const std::shared_ptr<Picture> first = pictureAt(0);
  // Time moves on while the main thread waits in the teardown.
  std::atomic<bool> torn_down{false};
  std::thread time([&] {
    while (!torn_down.load()) {
      clock->advance(std::chrono::milliseconds(500));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  controller->releaseResources();  // returns although the update still hangs
  torn_down.store(true);
  time.join();
  EXPECT_TRUE(controller->released());
  EXPECT_TRUE(CanvasController::autoPaintRunning());
  EXPECT_EQ(controller->canvas, nullptr);
  EXPECT_EQ(controller->autoTinvoloInterface, nullptr);
  environment->let_go.store(true);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(first->isAutoPaintComplete);
  EXPECT_FALSE(fs::exists(Cache::documentsPath() / "Temp0.png"));
  EXPECT_TRUE(engine.protocolErrors().empty());
}

TEST_F(CanvasControllerTest, TheProgressPanelFollowsThePaintingAndEndsAtOne) {
  controller->showProgressBar();
  ASSERT_NE(controller->progressController, nullptr);
  EXPECT_TRUE(controller->progressBarVisible.load());
  EXPECT_TRUE(Cache::getProgressBarVisibility());
  controller->StartSlideShowTimer();
  ASSERT_TRUE(settle());
  EXPECT_FLOAT_EQ(controller->paintingProgress.load(), 1.0f);
  EXPECT_EQ(controller->progressUpdateTimer, nullptr);  // stopped by the completed painting
  EXPECT_FLOAT_EQ(controller->progressController->progressBar().progress(), 1.0f);
  controller->enablePaintAndShare(true);
  EXPECT_TRUE(controller->paintAndShareEnabled);
  EXPECT_TRUE(Cache::getPaintAndShareStatus());
  controller->closeProgressBar();
  EXPECT_FALSE(controller->progressBarVisible.load());
  EXPECT_EQ(controller->progressController, nullptr);
  EXPECT_FALSE(Cache::getProgressBarVisibility());
}

TEST_F(CanvasControllerTest, TheLoginDialogStopsThePaintingWithoutWaitingAndNoWorkerStartsAfterIt) {
  holdAtBand(1);
  controller->StartSlideShowTimer();
  ASSERT_TRUE(spinUntil([this] { return held.load(); }));
  const std::shared_ptr<Picture> first = pictureAt(0);
  controller->stopPainting();
  EXPECT_TRUE(controller->showingFacebookLoginDialog.load());
  EXPECT_EQ(controller->stopReason.load(), kStopByCommand);
  ASSERT_TRUE(settle());
  // A share command's stop keeps the painting, and the timer stays off.
  EXPECT_TRUE(first->isAutoPaintComplete);
  EXPECT_FALSE(controller->slideShowTimer->isValid());
  controller->getPictureInThread(PictureSelector::GetNext);
  EXPECT_EQ(platform::runningDetachedThreads(), 0);
}

TEST_F(CanvasControllerTest, RapidMovesNeverRunTwoPaintingsAtOnce) {
  UsePictures(5);
  std::atomic<int> active{0};
  std::atomic<int> most{0};
  engine.beforeBand = [&](int) {
    const int now = active.fetch_add(1) + 1;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {}
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    active.fetch_sub(1);
  };
  controller->StartSlideShowTimer();
  const auto end = clock->now() + std::chrono::seconds(20);
  int step = 0;
  while (clock->now() < end) {
    clock->advance(std::chrono::milliseconds(50));
    main->loop().runOnce();
    switch (step++ % 7) {
      case 0: controller->nextButtonClicked(); break;
      case 2: controller->previousButtonClicked(); break;
      case 4: controller->playButtonClicked(); break;
      case 5: controller->userActionInProgress.store(false); break;  // as a first screen refresh would
      default: break;
    }
  }
  engine.beforeBand = nullptr;
  ASSERT_TRUE(settle());
  EXPECT_LE(most.load(), 1);
  EXPECT_TRUE(engine.protocolErrors().empty());
}

}  // namespace
}  // namespace lumavista
