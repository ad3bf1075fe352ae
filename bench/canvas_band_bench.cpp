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
// - BM_CanvasBands_UnderTheControls/painting:N: the bands of a whole painting (the rectangles the engine
//   hands over as it paints the demo photograph, recorded once) handed to the slideshow's canvas with the
//   controls hidden, then up (the main menu along the foot, the play panel and its strip of paintings,
//   placed and drawn as the slideshow shows them), as painting N of a show of two pictures meets them: the
//   strip holds the earlier painting of the round at paintings 2, 4 and 6 and is emptied when a round
//   begins. Counters: the main thread's CPU time per painting of each, and their ratio.
// - BM_CanvasBands_PaintingUnderTheControls/painting:N: the whole painting, engine included, with the same
//   controls hidden, then up. Counters: the process's CPU time per painting of each, and their ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/config_manager.h"
#include "app/slideshow/autotinvolo_style_settings.h"
#include "app/slideshow/canvas.h"
#include "app/slideshow/engine_bridge.h"
#include "app/slideshow/history_view_controller.h"
#include "app/slideshow/option_view.h"
#include "app/slideshow/painting_memory_arena.h"
#include "app/slideshow/play_controls.h"
#include "app/slideshow/slideshow_screen.h"
#include "app/slideshow/slideshow_screen_layout.h"
#include "engine/autopaint/auto_painting_run.h"
#include "platform/backends/offscreen_backend.h"
#include "platform/backends/sdl_backend.h"
#include "platform/core/files.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_scaling.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/window.h"

// The file's names stay in a namespace of its own: it shares a unity batch with other benchmarks.
namespace canvas_band_bench {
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

// The demo photograph painted by the engine (oil, fixed seed) on a worker while the main loop runs, each
// band handed to `canvas` (null: only counted) as the slideshow hands them over.
struct PaintingRun {
  std::vector<PaintViewRect> rects;
  double painting_seconds = 0.0;
  double handover_seconds = 0.0;
};

PaintingRun PaintPhoto(platform::MainThreadScope& main, std::shared_ptr<Canvas> const& canvas,
                       platform::Image const& photo) {
  PaintingRun run;
  std::atomic<bool> done{false};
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
          run.rects.push_back(rect);
          if (canvas == nullptr) return;
          const auto t0 = std::chrono::steady_clock::now();
          canvas->setAutoPaintImage(band, rect);
          run.handover_seconds += Seconds(std::chrono::steady_clock::now() - t0);
        },
        {}, [](platform::Image const&) {}, {}, [&](int32_t size) { return arena.allocate(size); }, {},
        resources.c_str(), false, photo, 1, {}, settings);
    run.painting_seconds = Seconds(std::chrono::steady_clock::now() - start);
    bridge.releaseRun();
    done.store(true);
  });
  main.loop().runWhile([&] { return !done.load(); });
  worker.join();
  return run;
}

void BM_CanvasBands_Painting(benchmark::State& state) {
  const bool to_screen = state.range(0) != 0;
  const platform::Image photo = DemoPhoto();
  for (auto _ : state) {
    CanvasScreen screen(photo);
    const PaintingRun run = PaintPhoto(screen.main, to_screen ? screen.canvas : nullptr, photo);
    const double bands = static_cast<double>(run.rects.size());
    state.counters["bands"] = bands;
    state.counters["painting_s"] = run.painting_seconds;
    state.counters["bands_per_s"] = bands / run.painting_seconds;
    if (to_screen) {
      state.counters["us_per_band"] = run.handover_seconds / bands * 1e6;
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
    // The panels' backgrounds and the buttons' pictures, as the application draws them.
    setenv("TINVOLO_BUNDLE_IMAGES", TINVOLO_BUNDLE_IMAGE_DIR, 0);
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
    // Placed along the foot and laid over the painting at the opacity the slideshow shows it at.
    menu->adjustForOrientation();
    menu->setAlpha(SlideShowScreen::kOptionMenuAlpha);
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

// The rectangles of a painting's bands, in the order the engine hands them over (painted once).
std::vector<PaintViewRect> const& PaintingBandRects() {
  static const std::vector<PaintViewRect> rects = [] {
    platform::MainThreadScope main;
    return PaintPhoto(main, nullptr, DemoPhoto()).rects;
  }();
  return rects;
}

// A painting's bands handed to the canvas from a worker while the main loop runs, each band cut from
// `picture` (1024 x 768) where it lies.
void HandOverPainting(platform::MainThreadScope& main, std::shared_ptr<Canvas> const& canvas,
                      platform::PixelBuffer const& picture, std::vector<PaintViewRect> const& rects) {
  std::atomic<bool> done{false};
  std::thread worker([&, canvas] {
    for (PaintViewRect const& rect : rects) {
      const int x = std::clamp(static_cast<int>(rect.x), 0, 1023), y = std::clamp(static_cast<int>(rect.y), 0, 767);
      const int width = std::clamp(static_cast<int>(rect.width), 1, 1024 - x);
      const int height = std::clamp(static_cast<int>(rect.height), 1, 768 - y);
      canvas->setAutoPaintImage(
          platform::Image::Borrowed(picture.Row(y) + x, width, height, picture.bytes_per_row()),
          PaintViewRect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                        static_cast<float>(height)});
    }
    done.store(true);
  });
  main.loop().runWhile([&] { return !done.load(); });
  worker.join();
}

// A painting as the show keeps it (the demo photograph as a PNG file), in a folder of its own.
struct KeptPainting {
  explicit KeptPainting(platform::Image const& photo) {
    char pattern[] = "/tmp/lumavista-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder = pattern;
    path = folder / "Temp0.png";
    const std::vector<uint8_t> png = platform::EncodePng(photo);
    platform::WriteFileAtomically(path, std::span<const uint8_t>(png));
  }
  ~KeptPainting() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder, path;
};

// The screen under the controls as painting N (the benchmark's argument) of a round of two pictures meets
// it: the strip holds the round's first painting while the second is painted. No screen (the benchmark
// skipped) where the kept painting cannot be written.
struct ControlsBench {
  explicit ControlsBench(benchmark::State& state) : photo(DemoPhoto()), kept(photo) {
    if (kept.folder.empty())
      state.SkipWithError("cannot make a folder for the paintings");
    else
      screen.emplace(photo, kept.path, static_cast<int>((state.range(0) - 1) % 2));
  }
  const platform::Image photo;
  const KeptPainting kept;
  std::optional<ControlsScreen> screen;
};

void BM_CanvasBands_UnderTheControls(benchmark::State& state) {
  // Recorded before the screen is made: the recording's painting has a main loop of its own.
  std::vector<PaintViewRect> const& rects = PaintingBandRects();
  ControlsBench bench(state);
  if (!bench.screen) return;
  ControlsScreen& screen = *bench.screen;
  platform::PixelBuffer picture(1024, 768);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x)
      picture.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 90);
  double hidden = 0.0, shown = 0.0;
  for (auto _ : state) {
    for (const bool controls : {false, true}) {
      screen.showControls(controls);
      const double start = ThreadCpuSeconds();
      HandOverPainting(screen.screen.main, screen.screen.canvas, picture, rects);
      (controls ? shown : hidden) += ThreadCpuSeconds() - start;
    }
  }
  state.counters["bands"] = static_cast<double>(rects.size());
  const double rounds = static_cast<double>(state.iterations());
  state.counters["hidden_ms"] = hidden / rounds * 1e3;
  state.counters["controls_ms"] = shown / rounds * 1e3;
  state.counters["ratio"] = hidden > 0.0 ? shown / hidden : 0.0;
}
BENCHMARK(BM_CanvasBands_UnderTheControls)->ArgName("painting")->DenseRange(1, 6)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The process's CPU time (every thread), in seconds.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_CanvasBands_PaintingUnderTheControls(benchmark::State& state) {
  ControlsBench bench(state);
  if (!bench.screen) return;
  ControlsScreen& screen = *bench.screen;
  double hidden = 0.0, shown = 0.0;
  for (auto _ : state) {
    for (const bool controls : {false, true}) {
      screen.showControls(controls);
      const double start = ProcessCpuSeconds();
      PaintPhoto(screen.screen.main, screen.screen.canvas, bench.photo);
      (controls ? shown : hidden) += ProcessCpuSeconds() - start;
    }
  }
  const double paintings = static_cast<double>(state.iterations());
  state.counters["hidden_s"] = hidden / paintings;
  state.counters["controls_s"] = shown / paintings;
  state.counters["ratio"] = hidden > 0.0 ? shown / hidden : 0.0;
}
// A painting's CPU time varies by a tenth from one run to the next: four of each, alternated, are summed.
BENCHMARK(BM_CanvasBands_PaintingUnderTheControls)->ArgName("painting")->DenseRange(1, 6)->Iterations(4)
    ->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace canvas_band_bench
