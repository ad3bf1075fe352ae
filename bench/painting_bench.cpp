// Whole paintings: a demo photograph resampled to 1024 x 768 painted in each application style through the
// engine's function interface on one thread, as lumavista-paint paints it (fixed seed). Reports seconds,
// strokes, dabs and the process's peak resident memory; BM_Painting_StopLatency measures how long a
// painting takes to return after dozovStopPlayback.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/autopaint/auto_painting_run.h"
#include "engine/autopaint/playback/stroke_playback.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "platform/core/bundle.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_scaling.h"
#include "tools/lumavista-paint/engine_session.h"

namespace {

constexpr SInt32 kSeed = 20261212;

// Strokes counted at their first point, dabs at each dab rectangle the brush engine reports.
std::atomic<long> strokes{0};
std::atomic<long> dabs{0};
void (*engine_output)(Rect*, SInt16, bool) = nullptr;

void CountDab(Rect* r, SInt16 unused, bool force) {
  ++dabs;
  if (engine_output != nullptr) engine_output(r, unused, force);
}
void CountStroke(BrushSavePnt* p, StrokeParams& params, StructuredCloneParams& clone, bool modifier) {
  ++strokes;
  if (glbFunc.output_point_update != &CountDab) {
    engine_output = glbFunc.output_point_update;
    glbFunc.output_point_update = &CountDab;
  }
  BrushEngine_brush_first_point(p, params, clone, modifier);
}

platform::Image DemoPhoto() {
  const platform::Image photo =
      platform::DecodeImageFile(std::string(TINVOLO_SOURCE_ROOT) + "/resources/demo/coffee.png");
  return platform::ResampleImage(photo, 1024, 768);
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Painting_Style(benchmark::State& state) {
  const int style = static_cast<int>(state.range(0));
  const platform::Image photo = DemoPhoto();
  const std::string resources = std::string(TINVOLO_SOURCE_ROOT) + "/resources";
  set_painting_seed(kSeed);
  const StrokeEngine previous = install_stroke_engine({&CountStroke, nullptr, nullptr});
  double seconds = 0;
  for (auto _ : state) {
    strokes = 0;
    dabs = 0;
    try {
      const lumavista::Painting painting = lumavista::PaintPhoto(photo, style, resources, nullptr);
      seconds = painting.seconds;
      benchmark::DoNotOptimize(painting.image.Pixel(0, 0));
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
  install_stroke_engine(previous);
  clear_painting_seed();
  state.counters["seconds"] = seconds;
  state.counters["strokes"] = static_cast<double>(strokes.load());
  state.counters["dabs"] = static_cast<double>(dabs.load());
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_Painting_Style)->ArgName("style")->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(9)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A stop requested one second into an oil painting: the time until the painting call returns.
void BM_Painting_StopLatency(benchmark::State& state) {
  const platform::Image photo = DemoPhoto();
  const std::string resources = std::string(TINVOLO_SOURCE_ROOT) + "/resources";
  set_painting_seed(kSeed);
  double latency_ms = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::chrono::steady_clock::time_point stop_at{};
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      stop_at = std::chrono::steady_clock::now();
      lumavista::RequestStop();
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    try {
      lumavista::PaintPhoto(photo, 1, resources, nullptr);
    } catch (const std::exception& e) {
      done = true;
      stopper.join();
      state.SkipWithError(e.what());
      break;
    }
    const auto returned = std::chrono::steady_clock::now();
    done = true;
    stopper.join();
    latency_ms = std::chrono::duration<double, std::milli>(returned - stop_at).count();
  }
  clear_painting_seed();
  state.counters["stop_latency_ms"] = latency_ms;
}
BENCHMARK(BM_Painting_StopLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
