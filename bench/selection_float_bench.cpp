// Floating a whole 1024 x 768 canvas and dropping it back, as the edge effect does on every painting, and
// rebuilding the embedded clone source that the cloning brushes read.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_canvas.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/floating_selection.h"

namespace {

constexpr SInt16 kWidth = 1024;
constexpr SInt16 kHeight = 768;

// The benchmark canvas, made the main canvas (its disposal clears that again).
struct MainCanvas : bench::BenchCanvas {
  MainCanvas() : BenchCanvas(kHeight, kWidth, 0x00FFFFFF, "bench") {
    if (c == nullptr) return;
    canvas::main_buffer = c;
    c->paper_color = 0x00FFFFFF;
    std::vector<UInt32> row(kWidth);
    for (SInt16 y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) row[x] = static_cast<UInt32>(x * 2654435761u ^ y * 40503u) & 0x00FFFFFFu;
      RIP_pb_put(c->image, y, 0, kWidth, row.data());
    }
  }
  ~MainCanvas() { clone_source = nullptr; }
};

void SetPixelRate(benchmark::State& state) { bench::SetPixelRate(state, static_cast<double>(kWidth) * kHeight); }

void BM_FloatAndDropWholeCanvas(benchmark::State& state) {
  MainCanvas bench;
  if (bench.c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  for (auto _ : state) {
    bench.c->selection_rect = Rect{0, 0, kHeight, kWidth};
    if (!float_selection(bench.c, bench.c, true, false, false, false)) {
      state.SkipWithError("nothing floated");
      return;
    }
    drop(bench.c, false);
  }
  SetPixelRate(state);
}

void BM_UpdateEmbeddedCloneSource(benchmark::State& state) {
  MainCanvas bench;
  if (bench.c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  bench.c->EmbedCloneSourceFromSelf();
  for (auto _ : state) {
    bench.c->InvalidateEmbeddedCloneSource();
    bench.c->UpdateEmbeddedCloneSource();
  }
  if (bench.c->GetEmbeddedCloneSource() == nullptr) state.SkipWithError("no clone source");
  SetPixelRate(state);
}

}  // namespace

BENCHMARK(BM_FloatAndDropWholeCanvas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateEmbeddedCloneSource)->Unit(benchmark::kMillisecond);
