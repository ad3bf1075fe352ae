// Whole paintings: demo photographs resampled to 1024 x 768 painted in each application style through the
// engine's function interface on one thread, as lumavista-paint paints them (fixed seed).
//
// - BM_Painting_Style/style:N paints the coffee photograph kRepeats times and reports the steadiest
//   (smallest) CPU time of the painting thread, its wall time, strokes, dabs, dabs per CPU second and the
//   peak resident memory of the painting (the high-water mark is reset before each painting).
// - BM_Painting_StopLatency/style:N stops paintings at kStopSamples random moments spread over the
//   painting's course and reports the time from dozovStopPlayback to the paint call's return: 99th
//   percentile (nearest rank), median and largest.
// - BM_Painting_PeakMemory/style:N/width:W/height:H has lumavista-paint paint the coffee photograph at
//   W x H once, as a process of its own (the painter's whole footprint, libraries and photograph included,
//   as a user's run has it, and nothing of this program's), and reports its peak resident memory, the
//   bound it must stay within (32 MiB plus 24 bytes per canvas pixel: the memory grows with the canvas,
//   not faster), by how much the peak is over it (0 within it; the row's label says "OVER THE BOUND"
//   then) and the bytes per canvas pixel above 32 MiB. Style 0 is the five styles painted in one process
//   (--all-styles), whose peak must stay within the same bound.
// - BM_Painting_HundredInARow paints 100 times in one process (init, open, paint, clean-up; every block
//   handed out through the allocation callback is freed after each clean-up, as the application does),
//   alternating the styles and two photographs, and prints the resident memory after every 10.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/autopaint/auto_painting_run.h"
#include "engine/autopaint/playback/stroke_playback.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_scaling.h"
#include "tools/lumavista-paint/engine_session.h"

namespace {

constexpr SInt32 kSeed = 20261212;
constexpr int kRepeats = 3;
constexpr int kStopSamples = 20;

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

const std::string& Resources() {
  static const std::string path = std::string(TINVOLO_SOURCE_ROOT) + "/resources";
  return path;
}

// A demo photograph resampled to the application's painting size, or to the size given.
platform::Image DemoPhoto(const char* name, int width = 1024, int height = 768) {
  const platform::Image photo = platform::DecodeImageFile(Resources() + "/demo/" + name);
  return platform::ResampleImage(photo, width, height);
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
double StatusMegabytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  return 0.0;
}

// Starts a new resident-memory high-water mark at the current resident size.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Paintings of the benchmarks: seeded, strokes and dabs counted; restores the engine's state at the end.
struct SeededPaintings {
  SeededPaintings() : previous(install_stroke_engine({&CountStroke, nullptr, nullptr})) { set_painting_seed(kSeed); }
  ~SeededPaintings() {
    install_stroke_engine(previous);
    clear_painting_seed();
  }
  SeededPaintings(const SeededPaintings&) = delete;
  SeededPaintings& operator=(const SeededPaintings&) = delete;
  StrokeEngine previous;
};

void BM_Painting_Style(benchmark::State& state) {
  const int style = static_cast<int>(state.range(0));
  const platform::Image photo = DemoPhoto("coffee.png");
  SeededPaintings seeded;
  double cpu = 1e30, wall = 0, peak = 0;
  for (auto _ : state) {
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
      strokes = 0;
      dabs = 0;
      ResetPeakMemory();
      try {
        const double start = ThreadCpuSeconds();
        const lumavista::Painting painting = lumavista::PaintPhoto(photo, style, Resources(), nullptr);
        const double seconds = ThreadCpuSeconds() - start;
        if (seconds < cpu) cpu = seconds, wall = painting.seconds;
        benchmark::DoNotOptimize(painting.image.Pixel(0, 0));
      } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
      }
      peak = std::max(peak, StatusMegabytes("VmHWM"));
    }
  }
  state.counters["cpu_s"] = cpu;
  state.counters["wall_s"] = wall;
  state.counters["strokes"] = static_cast<double>(strokes.load());
  state.counters["dabs"] = static_cast<double>(dabs.load());
  state.counters["dabs_per_s"] = static_cast<double>(dabs.load()) / cpu;
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_Painting_Style)->ArgName("style")->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(9)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The bound of a painting's peak resident memory: this many MiB, plus this many bytes per canvas pixel.
constexpr double kPeakMemoryBase = 32.0;
constexpr double kPeakMemoryPerPixel = 24.0;

// The peak resident memory in MiB of lumavista-paint painting the coffee photograph at width x height in
// `style` (fixed seed; 0: the five styles, one after the other), its output into this program's build
// folder; negative when it did not paint.
double PainterPeakMegabytes(int style, int width, int height) {
  std::vector<std::string> args = {TINVOLO_PAINTER,
                                   "--seed",
                                   std::to_string(kSeed),
                                   "--style",
                                   std::to_string(style),
                                   "--size",
                                   std::to_string(width) + "x" + std::to_string(height),
                                   Resources() + "/demo/coffee.png",
                                   std::string(TINVOLO_BENCH_OUTPUT_DIR) + "/peak-memory-painting.png"};
  if (style == 0) {  // "--all-styles" in place of "--style N"
    args.erase(args.begin() + 3, args.begin() + 5);
    args.insert(args.begin() + 3, "--all-styles");
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failure = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) return -1.0;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB
}

void BM_Painting_PeakMemory(benchmark::State& state) {
  const int style = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(1));
  const int height = static_cast<int>(state.range(2));
  double peak = 0;
  for (auto _ : state) peak = PainterPeakMegabytes(style, width, height);
  if (peak < 0) {
    state.SkipWithError("lumavista-paint did not paint");
    return;
  }
  const double pixels = static_cast<double>(width) * height;
  const double mib = 1024.0 * 1024.0;
  const double bound = kPeakMemoryBase + kPeakMemoryPerPixel * pixels / mib;
  state.counters["peak_MB"] = peak;
  state.counters["bound_MB"] = bound;
  state.counters["over_MB"] = std::max(0.0, peak - bound);
  state.counters["B_per_px"] = std::max(0.0, peak - kPeakMemoryBase) * mib / pixels;
  if (peak > bound) state.SetLabel("OVER THE BOUND");
}
void PeakMemorySizes(benchmark::internal::Benchmark* b) {
  const int sizes[][2] = {{192, 192},   {1024, 768},  {1920, 1080}, {2048, 1536},
                          {2880, 1620}, {3840, 2160}, {4096, 3072}};
  for (const auto& size : sizes)
    for (int style : {1, 2, 3, 4, 9, 0}) b->Args({style, size[0], size[1]});
}
BENCHMARK(BM_Painting_PeakMemory)->ArgNames({"style", "width", "height"})->Apply(PeakMemorySizes)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Set by the progress callback on the painting thread: the painting has begun its strokes, at
// first_progress (written before painting_started is raised).
std::atomic<bool> painting_started{false};
std::chrono::steady_clock::time_point first_progress;
void NoteStart(float) {
  if (painting_started.load(std::memory_order_relaxed)) return;
  first_progress = std::chrono::steady_clock::now();
  painting_started.store(true, std::memory_order_release);
}

void BM_Painting_StopLatency(benchmark::State& state) {
  const int style = static_cast<int>(state.range(0));
  const platform::Image photo = DemoPhoto("coffee.png");
  SeededPaintings seeded;
  std::vector<double> latencies_ms;
  for (auto _ : state) {
    // The course of an unstopped painting, from its first progress report to its return.
    painting_started = false;
    lumavista::ForgetStopRequest();
    double course = 0;
    try {
      const lumavista::Painting whole = lumavista::PaintPhoto(photo, style, Resources(), &NoteStart);
      course = std::chrono::duration<double>(whole.returned - first_progress).count();
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    std::mt19937 moments(static_cast<unsigned>(style));
    std::uniform_real_distribution<double> within(0.0, course);
    for (int sample = 0; sample < kStopSamples; ++sample) {
      const auto delay = std::chrono::duration<double>(within(moments));
      painting_started = false;
      lumavista::ForgetStopRequest();
      std::atomic<bool> done{false}, stopped{false};
      std::chrono::steady_clock::time_point stop_at{};
      std::thread stopper([&] {
        while (!done && !painting_started.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto at = first_progress + std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay);
        while (!done && std::chrono::steady_clock::now() < at) std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (done) return;
        stop_at = std::chrono::steady_clock::now();
        stopped = true;
        lumavista::RequestStop();
      });
      lumavista::Painting painting;
      try {
        painting = lumavista::PaintPhoto(photo, style, Resources(), &NoteStart);
      } catch (const std::exception& e) {
        done = true;
        stopper.join();
        state.SkipWithError(e.what());
        return;
      }
      done = true;
      stopper.join();
      // A stop that came after the painting had completed measures nothing.
      if (stopped && !painting.completed)
        latencies_ms.push_back(std::chrono::duration<double, std::milli>(painting.returned - stop_at).count());
    }
  }
  if (latencies_ms.empty()) {
    state.SkipWithError("no painting was stopped");
    return;
  }
  std::sort(latencies_ms.begin(), latencies_ms.end());
  // Nearest rank: the smallest latency that at least 99% of the samples do not exceed.
  auto rank = [&](double p) {
    const size_t n = latencies_ms.size();
    const size_t k = static_cast<size_t>(std::ceil(p * static_cast<double>(n)));
    return latencies_ms[std::clamp<size_t>(k, 1, n) - 1];
  };
  state.counters["p99_ms"] = rank(0.99);
  state.counters["median_ms"] = rank(0.5);
  state.counters["max_ms"] = latencies_ms.back();
  state.counters["samples"] = static_cast<double>(latencies_ms.size());
}
BENCHMARK(BM_Painting_StopLatency)->ArgName("style")->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(9)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_Painting_HundredInARow(benchmark::State& state) {
  const int styles[] = {1, 2, 3, 4, 9};
  const platform::Image photos[] = {DemoPhoto("coffee.png"), DemoPhoto("astronaut.png")};
  SeededPaintings seeded;
  double first = 0, last = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      try {
        const lumavista::Painting painting = lumavista::PaintPhoto(photos[i % 2], styles[i % 5], Resources(), nullptr);
        benchmark::DoNotOptimize(painting.image.Pixel(0, 0));
      } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
      }
      if ((i + 1) % 10 == 0) {
        last = StatusMegabytes("VmRSS");
        if (i + 1 == 10) first = last;
        std::printf("after %3d paintings: resident %.1f MB\n", i + 1, last);
        std::fflush(stdout);
      }
    }
  }
  state.counters["rss_10_MB"] = first;
  state.counters["rss_100_MB"] = last;
}
BENCHMARK(BM_Painting_HundredInARow)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
