// The main run loop costs almost nothing while the slideshow waits, and hands a worker's request (a
// painting band to draw) to the main thread quickly.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "platform/core/clock.h"
#include "platform/runloop/run_loop.h"

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One idle runOnce() per iteration on the main loop, with a display pass that finds nothing to draw.
// cpu_share_percent: the loop thread's CPU time as a share of the wall time it spent.
void BM_IdleMainLoop(benchmark::State& state) {
  platform::MainThreadScope main;
  int display_passes = 0;
  main.loop().setDisplayPass([&display_passes] { ++display_passes; });
  const double cpu_start = ThreadCpuSeconds();
  const uint64_t wall_start = platform::MonotonicNanoseconds();
  for (auto _ : state) benchmark::DoNotOptimize(main.loop().runOnce());
  const double cpu = ThreadCpuSeconds() - cpu_start;
  const double wall = static_cast<double>(platform::MonotonicNanoseconds() - wall_start) * 1e-9;
  state.counters["cpu_share_percent"] = 100.0 * cpu / wall;
  state.counters["passes_per_second"] =
      benchmark::Counter(static_cast<double>(display_passes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdleMainLoop)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

// A worker's perform-and-wait on a main thread that idles in its loop between requests: the round trip
// a painting band makes before the engine goes on.
void BM_PerformAndWaitOnIdleMainLoop(benchmark::State& state) {
  std::atomic<bool> stop{false};
  std::atomic<std::shared_ptr<platform::RunLoop>*> ready{nullptr};
  std::shared_ptr<platform::RunLoop> main_loop;
  std::thread main_thread([&] {
    platform::MainThreadScope main;
    main_loop = main.sharedLoop();
    ready = &main_loop;
    main.loop().runWhile([&] { return !stop; });
  });
  while (ready.load() == nullptr) std::this_thread::yield();
  int served = 0;
  for (auto _ : state) main_loop->performAndWait([&served] { ++served; });
  stop = true;
  main_loop->wake();
  main_thread.join();
  benchmark::DoNotOptimize(served);
}
BENCHMARK(BM_PerformAndWaitOnIdleMainLoop)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
