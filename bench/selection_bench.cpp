// Whole-canvas selection operations on a 1024 x 768 canvas, as the edge effect runs them: inverting the
// selection mask, and clearing a rectangle selection to the paper colour.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/autopaint/app_callbacks.h"
#include "engine/picture/model/picture_fill.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/selection_state.h"
#include "engine/picture/tiles/tile_manager.h"

namespace {

constexpr SInt16 kWidth = 1024;
constexpr SInt16 kHeight = 768;

std::vector<void*> app_blocks;
void* AppAllocate(SInt32 size) {
  void* p = std::calloc(1, static_cast<size_t>(size));
  if (p) app_blocks.push_back(p);
  return p;
}

struct BenchCanvas {
  BenchCanvas() {
    ITileManager::finalize();
    dozovAllocateMemoryFromApp = &AppAllocate;
    ITileManager::instance()->init_tiles();
    c = make_picture(kHeight, kWidth, TKdStringUTF8("bench"), 0x80FFFFFF, true);
    canvas::main_buffer = c;
  }
  ~BenchCanvas() {
    dispose_picture(c);
    canvas::main_buffer = nullptr;
    ITileManager::finalize();
    for (void* p : app_blocks) std::free(p);
    app_blocks.clear();
    dozovAllocateMemoryFromApp = nullptr;
  }
  canvas* c = nullptr;
};

void SetPixelRate(benchmark::State& state) {
  state.counters["Mpixel"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_InvertSelection(benchmark::State& state) {
  BenchCanvas bench;
  if (bench.c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  for (auto _ : state) invert_selection(false, false);
  SetPixelRate(state);
}

void BM_FillKeepingMask(benchmark::State& state) {
  BenchCanvas bench;
  if (bench.c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  for (auto _ : state) {
    Rect all{0, 0, kHeight, kWidth};
    fill_picture_rect(bench.c, &all, 0x00FAF0E6, false, true);
  }
  SetPixelRate(state);
}

}  // namespace

BENCHMARK(BM_InvertSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillKeepingMask)->Unit(benchmark::kMillisecond);
