// Floating a whole 1024 x 768 canvas and dropping it back, as the edge effect does on every painting, and
// rebuilding the embedded clone source that the cloning brushes read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/autopaint/app_callbacks.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/floating_selection.h"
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
    c = make_picture(kHeight, kWidth, TKdStringUTF8("bench"), 0x00FFFFFF, true);
    if (c == nullptr) return;
    canvas::main_buffer = c;
    c->paper_color = 0x00FFFFFF;
    std::vector<UInt32> row(kWidth);
    for (SInt16 y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) row[x] = static_cast<UInt32>(x * 2654435761u ^ y * 40503u) & 0x00FFFFFFu;
      RIP_pb_put(c->image, y, 0, kWidth, row.data());
    }
  }
  ~BenchCanvas() {
    dispose_picture(c);
    canvas::main_buffer = nullptr;
    clone_source = nullptr;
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

void BM_FloatAndDropWholeCanvas(benchmark::State& state) {
  BenchCanvas bench;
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
  BenchCanvas bench;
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
