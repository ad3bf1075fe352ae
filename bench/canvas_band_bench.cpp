// A painting's bands reaching the screen: the slideshow canvas (1024 x 768, offscreen) drawing each band
// the engine hands over on its painting worker while the main thread spins its run loop, as the slideshow
// shows a painting growing.
//
// - BM_CanvasBands_Painting/to_screen:0 paints a demo photograph (oil, fixed seed) through the engine
//   bridge with an update callback that only counts: the engine's own band rate.
// - BM_CanvasBands_Painting/to_screen:1 paints the same with every band drawn by the canvas before the
//   engine goes on. Counters: bands, bands per second of painting, and the time per band the hand-over
//   takes (worker blocked from the call to its return: the main thread's wake-up, the draw into the canvas's
//   own pixels, the composition into the window).
// - BM_CanvasBands_HandOver: bands of 1024 x 32 pixels handed over back to back, no engine: the most bands
//   per second the screen path can take.
// - BM_CanvasBands_Window/width:W: the same bands handed over to a canvas filling a desktop window of
//   1024 x 768, 1920 x 1080 or 3840 x 2160 (SDL on the X server of $DISPLAY; skipped without one), each
//   band drawn enlarged as the window shows it. Counter: s_per_band, the whole path from the hand-over to
//   the window's pixels reaching the X server. Run under `xvfb-run -s "-screen 0 3840x2160x24"`.
// - BM_CanvasBands_UnderTheControls/painting:N: the same round of bands on the slideshow's canvas with the
//   controls hidden, then up (the main menu, the play panel and its strip of paintings), as painting N of
//   a show of two pictures meets them: the strip holds the earlier painting of the round at paintings 2,
//   4 and 6 and is emptied when a round begins. Counters: the main thread's CPU time per round of each,
//   and their ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "app/shell/config_manager.h"
#include "app/slideshow/autotinvolo_style_settings.h"
#include "app/slideshow/canvas.h"
#include "app/slideshow/engine_bridge.h"
#include "app/slideshow/history_view_controller.h"
#include "app/slideshow/option_view.h"
#include "app/slideshow/painting_memory_arena.h"
#include "app/slideshow/play_controls.h"
#include "app/slideshow/slideshow_screen_layout.h"
#include "engine/autopaint/auto_painting_run.h"
#include "platform/backends/offscreen_backend.h"
#include "platform/backends/sdl_backend.h"
#include "platform/core/files.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_scaling.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/window.h"

namespace {

using namespace lumavista;
using platform::ui::Rect;
using platform::ui::Size;

constexpr SInt32 kSeed = 20261212;

class PaintEnvironment : public CanvasEnvironment {
 public:
  int32_t transition() const override { return Canvas::kPaintTransition; }
  bool applicationEnteredForeground() const override { return false; }
  void setApplicationEnteredForeground(bool) override {}
  void refreshEntireCanvas() override {}
};

std::string Resources() { return std::string(TINVOLO_SOURCE_ROOT) + "/resources"; }

platform::Image DemoPhoto() {
  const platform::Image photo = platform::DecodeImageFile(Resources() + "/demo/coffee.png");
  return platform::ResampleImage(photo, 1024, 768);
}

// The slideshow's screen: a 1024 x 768 window shown offscreen, the canvas showing the photograph, ready
// to be painted on.
struct CanvasScreen {
  explicit CanvasScreen(platform::Image const& photo) {
    window.setRootView(canvas);
    canvas->setSource(photo);
    canvas->performSourceChangeTransition();
    canvas->cleanupImageViewMemory();
    canvas->setAutoPaintingRunning(true);
  }
  platform::MainThreadScope main;
  platform::ui::Window window{Size{1024, 768}};
  platform::backends::OffscreenBackend backend{window};
  std::shared_ptr<Canvas> canvas =
      std::make_shared<Canvas>(Rect(0, 0, 1024, 768), std::make_shared<PaintEnvironment>());
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_CanvasBands_Painting(benchmark::State& state) {
  const bool to_screen = state.range(0) != 0;
  const platform::Image photo = DemoPhoto();
  for (auto _ : state) {
    CanvasScreen screen(photo);
    std::atomic<bool> done{false};
    long bands = 0;
    double handover_seconds = 0.0, painting_seconds = 0.0;
    std::shared_ptr<Canvas> canvas = screen.canvas;
    std::thread worker([&, canvas] {
      CAutoTinvoloInterface bridge(realEngineFunctions(), nullptr, [](std::string_view) {});
      bridge.claimRun();
      const AutotinvoloStyleSettings settings;
      const std::string resources = Resources();
      PaintingMemoryArena arena;
      set_painting_seed(kSeed);
      const auto start = std::chrono::steady_clock::now();
      bridge.playWithViewBounds(
          ViewBounds{0, 0, 1024, 768},
          [&](platform::Image const& band, PaintViewRect rect, float) {
            ++bands;
            if (!to_screen) return;
            const auto t0 = std::chrono::steady_clock::now();
            canvas->setAutoPaintImage(band, rect);
            handover_seconds += Seconds(std::chrono::steady_clock::now() - t0);
          },
          {}, [](platform::Image const&) {}, {}, [&](int32_t size) { return arena.allocate(size); }, {},
          resources.c_str(), false, photo, 1, {}, settings);
      painting_seconds = Seconds(std::chrono::steady_clock::now() - start);
      bridge.releaseRun();
      done.store(true);
    });
    screen.main.loop().runWhile([&] { return !done.load(); });
    worker.join();
    state.counters["bands"] = static_cast<double>(bands);
    state.counters["painting_s"] = painting_seconds;
    state.counters["bands_per_s"] = static_cast<double>(bands) / painting_seconds;
    if (to_screen) {
      state.counters["us_per_band"] = handover_seconds / static_cast<double>(bands) * 1e6;
      state.counters["frames"] = static_cast<double>(screen.backend.framesPresented());
    }
  }
}
BENCHMARK(BM_CanvasBands_Painting)->ArgName("to_screen")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)
    ->UseRealTime();

// A band of 1024 x 32 pixels, and a round of 24 of them (the whole 1024 x 768 picture) handed to the canvas
// from a worker while the main loop runs.
constexpr int kBandsPerRound = 24;
struct Band {
  Band() {
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 1024; ++x)
        buffer.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(x), 90, static_cast<uint8_t>(y * 8));
  }
  platform::PixelBuffer buffer{1024, 32};
  platform::Image image = platform::Image::Borrowed(buffer.Row(0), 1024, 32, buffer.bytes_per_row());
};

void HandOverRound(platform::MainThreadScope& main, std::shared_ptr<Canvas> const& canvas,
                   platform::Image const& band) {
  std::atomic<bool> done{false};
  std::thread worker([&, canvas] {
    for (int i = 0; i < kBandsPerRound; ++i)
      canvas->setAutoPaintImage(band, PaintViewRect{0, static_cast<float>(i * 32), 1024, 32});
    done.store(true);
  });
  main.loop().runWhile([&] { return !done.load(); });
  worker.join();
}

void BM_CanvasBands_HandOver(benchmark::State& state) {
  CanvasScreen screen(DemoPhoto());
  const Band band;
  long handed = 0;
  for (auto _ : state) {
    HandOverRound(screen.main, screen.canvas, band.image);
    handed += kBandsPerRound;
  }
  state.counters["bands_per_s"] = benchmark::Counter(static_cast<double>(handed), benchmark::Counter::kIsRate);
  state.counters["s_per_band"] =
      benchmark::Counter(static_cast<double>(handed), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CanvasBands_HandOver)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CanvasBands_Window(benchmark::State& state) {
  const float width = static_cast<float>(state.range(0)), height = static_cast<float>(state.range(1));
  platform::MainThreadScope main;
  platform::ui::Window window{Size{width, height}};
  std::unique_ptr<platform::backends::SdlBackend> backend;
  try {
    backend = std::make_unique<platform::backends::SdlBackend>(window, platform::backends::SdlBackend::Options{});
  } catch (platform::backends::BackendError const& e) {
    state.SkipWithError(e.what());
    return;
  }
  auto canvas = std::make_shared<Canvas>(Rect(0, 0, width, height), std::make_shared<PaintEnvironment>());
  window.setRootView(canvas);
  canvas->setSource(DemoPhoto());
  canvas->performSourceChangeTransition();
  canvas->cleanupImageViewMemory();
  canvas->setAutoPaintingRunning(true);
  main.loop().runOnce();
  const Band band;
  long handed = 0;
  for (auto _ : state) {
    HandOverRound(main, canvas, band.image);
    handed += kBandsPerRound;
  }
  state.counters["s_per_band"] =
      benchmark::Counter(static_cast<double>(handed), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  window.setRootView(nullptr);
}
BENCHMARK(BM_CanvasBands_Window)->ArgNames({"width", "height"})->Args({1024, 768})->Args({1920, 1080})
    ->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

// The calling thread's CPU time, in seconds.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The slideshow's canvas under its controls as the screen lays them out in 1024 x 768: the main menu along
// the bottom, the play panel with the strip of the round's paintings (`thumbnails` of them, each a painting
// file as the show keeps them).
struct ControlsScreen {
  ControlsScreen(platform::Image const& photo, std::filesystem::path const& painting, int thumbnails)
      : screen(photo) {
    const Rect frame(0, 0, 1024, 768);
    auto settings = std::make_shared<SlideShow>();
    ConfigManager::SetImageSource([](std::string_view) { return platform::Image(); });
    ConfigManager::initMainMenuItems(*settings);
    ConfigManager::SetImageSource({});
    root->setFrame(frame);
    screen.window.setRootView(root);
    root->addSubview(screen.canvas);
    menu = std::make_shared<OptionView>(Rect(), settings, MusicContext{});
    menu->isMainMenu = true;
    menu->menuItems = settings->optionMenuItems;
    root->addSubview(menu);
    menu->configure();
    platform::ui::View& panel = play.view();
    panel.setFrame(ScreenFrame(ScreenElement::kPlayPanel, frame, PlayPanelController::kPanelSize));
    root->addSubview(play.sharedView());
    platform::ui::View& strip = play.historyView();
    history.view().setFrame(Rect(0, 0, strip.frame().width(), strip.frame().height()));
    strip.addSubview(history.sharedView());
    for (int i = 0; i < thumbnails; ++i)
      history.addThumbnailWithDelegate(nullptr, i, painting.string())->setHidden(false);
    showControls(false);
  }
  void showControls(bool shown) {
    menu->setHidden(!shown);
    play.view().setHidden(!shown);
    screen.main.loop().runOnce();
  }

  CanvasScreen screen;
  std::shared_ptr<platform::ui::View> root = std::make_shared<platform::ui::View>();
  std::shared_ptr<OptionView> menu;
  PlayPanelController play;
  HistoryViewController history;
};

void BM_CanvasBands_UnderTheControls(benchmark::State& state) {
  const int painting = static_cast<int>(state.range(0));
  const platform::Image photo = DemoPhoto();
  char pattern[] = "/tmp/lumavista-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("cannot make a folder for the paintings");
    return;
  }
  const std::filesystem::path folder = pattern;
  const std::filesystem::path kept = folder / "Temp0.png";
  const std::vector<uint8_t> png = platform::EncodePng(photo);
  platform::WriteFileAtomically(kept, std::span<const uint8_t>(png));
  {
    // A round of two pictures: the strip holds the round's first painting while the second is painted.
    ControlsScreen screen(photo, kept, (painting - 1) % 2);
    const Band band;
    double hidden = 0.0, shown = 0.0;
    for (auto _ : state) {
      for (const bool controls : {false, true}) {
        screen.showControls(controls);
        const double start = ThreadCpuSeconds();
        HandOverRound(screen.screen.main, screen.screen.canvas, band.image);
        (controls ? shown : hidden) += ThreadCpuSeconds() - start;
      }
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["hidden_ms"] = hidden / rounds * 1e3;
    state.counters["controls_ms"] = shown / rounds * 1e3;
    state.counters["ratio"] = hidden > 0.0 ? shown / hidden : 0.0;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_CanvasBands_UnderTheControls)->ArgName("painting")->DenseRange(1, 6)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
