// Whole-canvas selection operations on a 1024 x 768 canvas, as the edge effect runs them: inverting the
// selection mask, and clearing a rectangle selection to the paper colour.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_canvas.h"
#include "engine/picture/model/picture_fill.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/selection_state.h"

namespace {

constexpr SInt16 kWidth = 1024;
constexpr SInt16 kHeight = 768;

// The benchmark canvas, made the main canvas (its disposal clears that again).
struct MainCanvas : bench::BenchCanvas {
  MainCanvas() : BenchCanvas(kHeight, kWidth, 0x80FFFFFF, "bench") {
    if (c == nullptr) return;
    canvas::main_buffer = c;
  }
};

void SetPixelRate(benchmark::State& state) { bench::SetPixelRate(state, static_cast<double>(kWidth) * kHeight); }

void BM_InvertSelection(benchmark::State& state) {
  MainCanvas bench;
  if (bench.c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  for (auto _ : state) invert_selection(false, false);
  SetPixelRate(state);
}

void BM_FillKeepingMask(benchmark::State& state) {
  MainCanvas bench;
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
