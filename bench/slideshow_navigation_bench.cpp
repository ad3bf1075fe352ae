// How quickly the slideshow answers a move while a painting runs: the slideshow screen's controller over the
// real engine, demo photographs at their painting size in a 1024 x 768 offscreen window, with the controls
// hidden (fixed seed).
//
// - BM_Slideshow_NextToFirstBand: Next pressed in mid-painting (after a varying number of bands) until the
//   first band of the next picture is on screen: the stop of the running painting, keeping it (its PNG file,
//   the thumbnail), the hand-over to the next worker, the engine's start-up and open, and the first strokes.
//   The cross-fade between the pictures (0.3 s by design) is not counted: the controller runs on a virtual
//   clock that the benchmark moves past it at once.
// - BM_Slideshow_StopToWorkerReturn: a painting stopped in mid-course, as Play stops it (nothing is kept),
//   from the stop request until its worker has returned.
// Both report the median, the 99th percentile (nearest rank) and the largest of their samples, in ms. Next
// also reports its two parts: until Next returns (the stop, the painting kept, the next worker started) and
// from there to the band; the stop, what its worker spends on the stopped painting's PNG file (encoded by
// the worker, read back and decoded by the main thread), timed on its own.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "app/shell/cache.h"
#include "app/shell/config_manager.h"
#include "app/shell/slide_show_manager.h"
#include "app/slideshow/canvas_controller.h"
#include "engine/autopaint/auto_painting_run.h"
#include "platform/backends/offscreen_backend.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_scaling.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/services/app_folders.h"
#include "platform/services/fakes.h"
#include "platform/ui/window.h"

// The file's names stay in a namespace of its own: it shares a unity batch with other benchmarks.
namespace slideshow_navigation_bench {
namespace {

using namespace lumavista;
using platform::ui::Rect;
using Clock = std::chrono::steady_clock;

constexpr SInt32 kSeed = 20261212;
constexpr int kSamples = 100;

std::string Resources() { return std::string(TINVOLO_SOURCE_ROOT) + "/resources"; }

// The screens around the slideshow: the controls come up with a tap and go with the next.
class Screens : public CanvasControllerHooks {
 public:
  bool optionMenuVisible() const override { return menu; }
  bool sharePanelVisible() const override { return false; }
  void touchesEnded() override { menu = !menu; }
  void showPlayControls() override {}
  void UpdateCaption() override {}
  void ShowHideCommentViews() override {}
  void stopMusic() override {}
  bool splashScreenVisible() const override { return false; }
  void setSplashScreenVisible(bool) override {}
  void hideActivityIndicator() override {}
  void removeSplashScreen() override {}
  void keepScreenAwake(bool) override {}
  bool menu = false;
};

// The canvas's surroundings: the paint transition, and the bands on screen (the update callback asks about
// the foreground once its band is drawn): how many, and when the first band after a mark arrived.
class BandClock : public CanvasEnvironment {
 public:
  int32_t transition() const override { return Canvas::kPaintTransition; }
  bool applicationEnteredForeground() const override {
    const int band = bands_.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (band == mark_.load(std::memory_order_acquire) + 1)
      first_after_mark_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    return false;
  }
  void setApplicationEnteredForeground(bool) override {}
  void refreshEntireCanvas() override {}

  int bands() const { return bands_.load(std::memory_order_acquire); }
  // From now on the next band's time is noted. Call while no painting shows bands.
  void mark() {
    first_after_mark_.store(0, std::memory_order_release);
    mark_.store(bands(), std::memory_order_release);
  }
  bool bandAfterMark() const { return first_after_mark_.load(std::memory_order_acquire) != 0; }
  Clock::time_point bandAfterMarkTime() const {
    return Clock::time_point(Clock::duration(first_after_mark_.load(std::memory_order_acquire)));
  }

 private:
  mutable std::atomic<int> bands_{0};
  std::atomic<int> mark_{-1};
  mutable std::atomic<Clock::rep> first_after_mark_{0};
};

// The slideshow screen with `pictures` entries cycling through the demo photographs at painting size, in
// a private data folder.
class SlideshowScreen {
 public:
  explicit SlideshowScreen(int pictures) {
    char pattern[] = "/tmp/lumavista-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a data folder");
    folder_ = pattern;
    platform::SetDataFolderPath(folder_);
    platform::CreateAppFolders(platform::DefaultAppFolders());
    ConfigManager::SetImageSource([](std::string_view) { return platform::Image(); });
    Cache::reset();
    previous_log_ = platform::SetLogSink([](std::string_view) {});
    set_painting_seed(kSeed);

    auto settings = std::make_shared<SlideShow>();
    auto paint = std::make_shared<MenuItem>();
    paint->menuID = Canvas::kPaintTransition;
    settings->transitions.push_back(paint);
    settings->selectedTransition = Canvas::kPaintTransition;
    settings->speed = 1;
    settings->updateOnSpeedChange();
    settings->slideShowSources = picture_sources::kDevice;
    const char* names[] = {"coffee.png", "chelsea.png", "astronaut.png", "rocket.jpg"};
    for (int i = 0; i < 4; ++i) {
      const platform::Image photo = platform::ScaleForPainting(platform::DecodeImageFile(Resources() + "/demo/" + names[i]));
      const std::vector<uint8_t> png = platform::EncodePng(photo);
      platform::WriteFileAtomically(Cache::photoLibraryPath() / (std::to_string(i) + ".png"), std::span<const uint8_t>(png));
    }
    for (int i = 0; i < pictures; ++i) {
      auto picture = std::make_shared<Picture>();
      picture->isiPadPicture = true;
      picture->pid = std::to_string(i + 1);
      picture->URL = (Cache::photoLibraryPath() / (std::to_string(i % 4) + ".png")).string();
      settings->pictures.push_back(picture);
      manager.pictureArrayIndex.push_back(i);
    }
    Cache::cache().slideShowSettings = settings;
    Cache::cache().preferredStockImageIndex = -1;

    window.setRootView(root);
    root->addSubview(canvas);
    history->view().setFrame(Rect(0, 768 - 90, 1024, 67));
    root->addSubview(history->view().shared_from_this());
    controller = std::make_shared<CanvasController>(manager, screens);
    controller->view = root;
    controller->canvas = canvas;
    controller->historyController = history;
    controller->autoTinvoloInterface = std::make_shared<CAutoTinvoloInterface>(realEngineFunctions(), clock);
    controller->busyIndicator = std::make_shared<platform::ui::ActivityIndicator>();
    controller->applicationPath = Resources();
  }

  ~SlideshowScreen() {
    if (!controller->released()) controller->releaseResources();
    main.loop().runWhile([] { return platform::runningDetachedThreads() != 0; });
    controller.reset();
    clear_painting_seed();
    platform::SetLogSink(previous_log_);
    ConfigManager::SetImageSource({});
    Cache::reset();
    platform::SetDataFolderPath("");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  SlideshowScreen(const SlideshowScreen&) = delete;
  SlideshowScreen& operator=(const SlideshowScreen&) = delete;

  // One pass of the main loop. Virtual time moves by `step`, and a cross-fade under way is moved to its end
  // at once.
  void pass(std::chrono::milliseconds step = std::chrono::milliseconds(0)) {
    if (!canvas->isAnimationCompleted()) step = std::max(step, std::chrono::milliseconds(1000));
    if (step.count() > 0) clock->advance(step);
    main.loop().runOnce();
  }
  // Passes until `done`; false after a minute without it.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds step = std::chrono::milliseconds(0)) {
    const auto end = Clock::now() + std::chrono::minutes(1);
    while (!done()) {
      if (Clock::now() > end) return false;
      pass(step);
    }
    return true;
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::MainThreadScope main{clock};
  platform::ui::Window window{platform::ui::Size{1024, 768}};
  platform::backends::OffscreenBackend backend{window};
  platform::FakeHttpClient http{[](std::function<void()> task) { task(); }};
  SlideShowManager manager{http};
  std::shared_ptr<Screens> screens = std::make_shared<Screens>();
  std::shared_ptr<BandClock> bands = std::make_shared<BandClock>();
  std::shared_ptr<platform::ui::View> root = std::make_shared<platform::ui::View>(Rect(0, 0, 1024, 768));
  std::shared_ptr<Canvas> canvas = std::make_shared<Canvas>(Rect(0, 0, 1024, 768), bands);
  std::shared_ptr<HistoryViewController> history = std::make_shared<HistoryViewController>();
  std::shared_ptr<CanvasController> controller;

 private:
  std::filesystem::path folder_;
  platform::LogSink previous_log_;
};

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Median, 99th percentile (nearest rank: the smallest sample that at least 99% do not exceed) and largest.
void ReportLatencies(benchmark::State& state, std::vector<double> ms, const std::string& prefix = "") {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto rank = [&ms](double p) {
    const size_t k = static_cast<size_t>(std::ceil(p * static_cast<double>(ms.size())));
    return ms[std::clamp<size_t>(k, 1, ms.size()) - 1];
  };
  state.counters[prefix + "p50_ms"] = rank(0.5);
  state.counters[prefix + "p99_ms"] = rank(0.99);
  if (!prefix.empty()) return;
  state.counters["max_ms"] = ms.back();
  state.counters["samples"] = static_cast<double>(ms.size());
}

// Bands to wait for before each interruption: spread over the first stretch of a painting.
int BandsBeforeInterrupting(std::mt19937& random) { return std::uniform_int_distribution<int>(1, 120)(random); }

void BM_Slideshow_NextToFirstBand(benchmark::State& state) {
  std::vector<double> latencies, until_returned, after_returned;
  for (auto _ : state) {
    // One picture per sample, so the show never starts over, and two for the start.
    SlideshowScreen screen(kSamples + 3);
    std::mt19937 random(kSeed);
    // The start: the first painting, interrupted, flies into the empty strip and brings the controls up;
    // the second picture shows unpainted; the controls go a second after the fly-in and the tick after
    // them paints it. From then on a kept painting joins the strip without a fly-in.
    screen.controller->StartSlideShowTimer();
    if (!screen.runUntil([&] { return screen.bands->bands() > 0 && !screen.controller->userActionInProgress.load(); })) {
      state.SkipWithError("the first painting showed no band");
      return;
    }
    screen.controller->nextButtonClicked();
    screen.bands->mark();
    if (!screen.runUntil([&] { return screen.bands->bandAfterMark() && !screen.screens->menu; },
                         std::chrono::milliseconds(100))) {
      state.SkipWithError("the second picture was not painted");
      return;
    }
    // No tick during the samples: the timer from here on waits an hour, and the ticks already scheduled
    // (the timer, the one after the controls went) come now, while the painting runs, and do nothing.
    screen.controller->StopSlideShowTimer();
    Cache::cache().slideShowSettings->repeatRate = 3600;
    screen.clock->advance(std::chrono::seconds(10));
    screen.pass();

    for (int sample = 0; sample < kSamples; ++sample) {
      const int wait_for = screen.bands->bands() + BandsBeforeInterrupting(random);
      if (!screen.runUntil([&] { return screen.bands->bands() >= wait_for; })) {
        state.SkipWithError("a painting stopped showing bands");
        return;
      }
      if (screen.controller->userActionInProgress.load()) {
        state.SkipWithError("the first band did not end the command");
        return;
      }
      const Clock::time_point pressed = Clock::now();
      screen.controller->nextButtonClicked();
      const Clock::time_point returned = Clock::now();
      // The stopped painting's worker has returned: the next band is the next picture's.
      screen.bands->mark();
      if (!screen.runUntil([&] { return screen.bands->bandAfterMark(); })) {
          state.SkipWithError("the next picture showed no band");
        return;
      }
      latencies.push_back(Milliseconds(screen.bands->bandAfterMarkTime() - pressed));
      until_returned.push_back(Milliseconds(returned - pressed));
      after_returned.push_back(Milliseconds(screen.bands->bandAfterMarkTime() - returned));
    }
  }
  ReportLatencies(state, std::move(latencies));
  ReportLatencies(state, std::move(until_returned), "next_returns_");
  ReportLatencies(state, std::move(after_returned), "then_band_");
}
BENCHMARK(BM_Slideshow_NextToFirstBand)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_Slideshow_StopToWorkerReturn(benchmark::State& state) {
  std::vector<double> latencies;
  for (auto _ : state) {
    SlideshowScreen screen(2);
    std::mt19937 random(kSeed);
    CanvasController& controller = *screen.controller;
    // The first tick paints the first picture; each stop leaves it unfinished, and it is painted again.
    controller.StartSlideShowTimer();
    for (int sample = 0; sample < kSamples; ++sample) {
      if (sample > 0) controller.getPictureInThread(PictureSelector::GetCurrent);
      const int wait_for = screen.bands->bands() + BandsBeforeInterrupting(random);
      if (!screen.runUntil([&] { return screen.bands->bands() >= wait_for; })) {
        state.SkipWithError("a painting stopped showing bands");
        return;
      }
      const Clock::time_point asked = Clock::now();
      controller.stopReason.store(kStopByPlay);
      controller.autoTinvoloInterface->stopPlayback();
      screen.main.loop().runWhile([] { return CanvasController::autoPaintRunning(); });
      latencies.push_back(Milliseconds(Clock::now() - asked));
      screen.runUntil([] { return platform::runningDetachedThreads() == 0; });
    }
    // The stopped painting's file: encoded on the worker, read back and decoded on the main thread.
    const platform::Image painting = screen.canvas->source();
    std::vector<double> encode, decode;
    for (int i = 0; i < 10 && !painting.empty(); ++i) {
      const Clock::time_point start = Clock::now();
      const std::vector<uint8_t> png = platform::EncodePng(painting);
      const Clock::time_point encoded = Clock::now();
      benchmark::DoNotOptimize(platform::DecodeImage(std::span<const uint8_t>(png)).width());
      encode.push_back(Milliseconds(encoded - start));
      decode.push_back(Milliseconds(Clock::now() - encoded));
    }
    ReportLatencies(state, std::move(encode), "png_encode_");
    ReportLatencies(state, std::move(decode), "png_decode_");
  }
  ReportLatencies(state, std::move(latencies));
}
BENCHMARK(BM_Slideshow_StopToWorkerReturn)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace slideshow_navigation_bench
