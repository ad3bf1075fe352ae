// The slideshow screen's controller in a test: an offscreen window with the canvas and the history strip,
// the screens around it as a fake, a picture list in a private data folder, and a main loop on a virtual
// clock that the test runs. A derived fixture gives the engine bridge (over the fake or the real engine).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/shell/cache.h"
#include "app/shell/slide_show_manager.h"
#include "app/shell/tests/app_fixture.h"
#include "app/slideshow/canvas_controller.h"
#include "app/slideshow/tests/timeline_test_support.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/services/fakes.h"
#include "platform/ui/window.h"

namespace lumavista::testing {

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
  void UpdateCaption() override {
    ++captions;
    if (onCaption) onCaption();
  }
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
  std::function<void()> onCaption;  // runs as each picture is placed on the canvas (its caption changes)
  int music_stops = 0;
  int activity_hidden = 0;
  int splash_removed = 0;
};

// The canvas's surroundings. The painting's update callback asks it about the foreground once each band is
// on screen: it counts the bands there, and can hold the painting after one of them until a condition
// holds (the engine is then in mid-course, its band on screen).
class BandEnvironment : public CanvasEnvironment {
 public:
  int32_t transition() const override {
    const auto item = Cache::cache().slideShowSettings->GetSelectedTransition();
    return item != nullptr ? item->menuID : 0;
  }
  bool applicationEnteredForeground() const override {
    const int band = bands_.fetch_add(1) + 1;
    std::function<bool()> until;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (band == hold_band_) {
        until = std::move(hold_until_);
        hold_band_ = 0;
      }
    }
    if (until) {
      held_.store(true);
      // A real-time bound keeps a broken case from hanging.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!until() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void setApplicationEnteredForeground(bool) override {}
  void refreshEntireCanvas() override {}

  // Holds the painting once band `band` (counted from 1 over this environment's life) is on screen, until
  // `until` (polled on the painting thread) answers true.
  void holdAfterBand(int band, std::function<bool()> until) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.store(false);
    hold_band_ = band;
    hold_until_ = std::move(until);
  }
  // Bands on screen so far. Any thread.
  int bands() const { return bands_.load(); }
  // Whether the hold has been reached.
  bool held() const { return held_.load(); }

 private:
  mutable std::mutex mutex_;
  mutable std::atomic<int> bands_{0};
  mutable std::atomic<bool> held_{false};
  mutable int hold_band_ = 0;
  mutable std::function<bool()> hold_until_;
};

// A small photograph as PNG: colour ramps with a tint.
inline std::vector<uint8_t> PhotoPng(int32_t width, int32_t height, uint8_t tint) {
  platform::PixelBuffer buffer(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      buffer.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(x * 3), tint, static_cast<uint8_t>(y * 4));
  return platform::EncodePng(platform::Image(std::move(buffer)));
}

class CanvasControllerFixture : public AppDataTest {
 protected:
  // The bridge the controller paints through, and the application path it hands the engine.
  virtual std::shared_ptr<CAutoTinvoloInterface> makeBridge() = 0;
  virtual std::string applicationPath() const { return "/bundle"; }

  void SetUp() override {
    AppDataTest::SetUp();
    main.emplace(clock);
    timeline.emplace(*clock, main->loop(), [this] { return canvas.get(); });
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

    hooks = std::make_shared<FakeHooks>();
    bridge = makeBridge();
    window.emplace(platform::ui::Size{320, 240});
    root = std::make_shared<platform::ui::View>(platform::ui::Rect(0, 0, 320, 240));
    window->setRootView(root);
    environment = std::make_shared<BandEnvironment>();
    canvas = std::make_shared<Canvas>(platform::ui::Rect(0, 0, 320, 240), environment);
    root->addSubview(canvas);
    history = std::make_shared<HistoryViewController>();
    history->view().setFrame(platform::ui::Rect(0, 160, 320, 67));
    root->addSubview(history->view().shared_from_this());

    controller = std::make_shared<CanvasController>(manager, hooks);
    controller->view = root;
    controller->canvas = canvas;
    controller->historyController = history;
    controller->autoTinvoloInterface = bridge;
    controller->busyIndicator = std::make_shared<platform::ui::ActivityIndicator>();
    controller->applicationPath = applicationPath();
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
    bridge.reset();
    platform::SetLogSink(previous_sink);
    timeline.reset();
    main.reset();
    AppDataTest::TearDown();
  }

  // The show's pictures: `count` device photographs, the i-th made by `photo(i)` (PNG bytes).
  void UsePictures(int count, const std::function<std::vector<uint8_t>(int)>& photo = {}) {
    SlideShow& settings = *Cache::cache().slideShowSettings;
    settings.pictures.clear();
    manager.pictureArrayIndex.clear();
    for (int i = 0; i < count; ++i) {
      const std::filesystem::path file = Cache::photoLibraryPath() / (std::to_string(i + 1) + ".jpg");
      const std::vector<uint8_t> png = photo ? photo(i) : PhotoPng(40, 30, static_cast<uint8_t>(60 * i));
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
    return Cache::cache().slideShowSettings->pictures[static_cast<size_t>(
        manager.pictureArrayIndex[static_cast<size_t>(position)])];
  }

  // The kept painting file of a slideshow position.
  static std::filesystem::path PaintingFile(int32_t position) {
    return Cache::documentsPath() / SlideShowManager::PaintingFileName(position);
  }

  // The main loop and the virtual clock, run by the slideshow tests' one set of rules.
  bool spinUntil(const std::function<bool()>& done, double virtual_seconds = 30.0) {
    return timeline->spinUntil(done, virtual_seconds);
  }
  bool settle() { return timeline->settle(); }
  // The flight's simulated tap toggles the fake option menu off; the menu held up for the tick after it.
  bool finishFlyIn() {
    const int taps = hooks->taps;
    return timeline->finishFlyIn(*controller, [&] { return hooks->taps > taps; }, [this](bool shown) { hooks->menu = shown; });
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

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::optional<platform::MainThreadScope> main;
  std::optional<Timeline> timeline;
  platform::FakeHttpClient http{[](std::function<void()> task) { task(); }};
  SlideShowManager manager{http};
  std::shared_ptr<FakeHooks> hooks;
  std::shared_ptr<CAutoTinvoloInterface> bridge;
  std::optional<platform::ui::Window> window;
  std::shared_ptr<platform::ui::View> root;
  std::shared_ptr<BandEnvironment> environment;
  std::shared_ptr<Canvas> canvas;
  std::shared_ptr<HistoryViewController> history;
  std::shared_ptr<CanvasController> controller;
  std::mutex log_mutex;
  std::vector<std::string> log;
  platform::LogSink previous_sink;
};

}  // namespace lumavista::testing
