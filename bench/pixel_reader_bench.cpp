// Per-dab pixel reads of the brush engine: the 2-by-2 neighbourhood inside a tile, at tile seams and at the
// edges of a tiled pattern, and the composited read with 0, 1 and 3 layers over the canvas. Positions walk
// the canvas like a stroke's dabs; each figure is nanoseconds per call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/autopaint/app_callbacks.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/pixels/pixel_readers.h"
#include "engine/picture/tiles/tile_manager.h"

namespace {

std::vector<void*> app_blocks;

void* Allocate(SInt32 size) {
  void* p = std::calloc(1, static_cast<size_t>(size));
  if (p) app_blocks.push_back(p);
  return p;
}

// A 1024 x 768 canvas with a gradient, and `layers` half-opaque floaters covering most of it.
canvas* MakeCanvas(int layers) {
  ITileManager::finalize();
  dozovAllocateMemoryFromApp = &Allocate;
  ITileManager::instance()->init_tiles();
  canvas* c = make_picture(768, 1024, TKdStringUTF8("/photos/bench.jpg"), 0xFFFFFFFF, true);
  if (c == nullptr) return nullptr;
  std::vector<UInt32> row(1024);
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 1024; ++x) row[x] = static_cast<UInt32>((x & 255) << 16 | (y & 255) << 8 | ((x + y) & 255));
    RIP_pb_put(c->image, static_cast<SInt16>(y), 0, 1024, row.data());
  }
  for (int i = 0; i < layers; ++i) {
    layer* f = create_floater(c, 16 * i, 16 * i, 900, 700, false, false, 0x00204080u + static_cast<UInt32>(i),
                              false, false, false);
    if (f) f->opacity = 0x8000;
  }
  return c;
}

void Release(canvas* c) {
  dispose_picture(c);
  ITileManager::finalize();
  for (void* p : app_blocks) std::free(p);
  app_blocks.clear();
  dozovAllocateMemoryFromApp = nullptr;
}

// Dab positions: 4096 points along a diagonal stroke, 16.16. With `seams`, every point sits on a tile
// column seam.
std::vector<std::pair<SInt32, SInt32>> Stroke(bool seams) {
  std::vector<std::pair<SInt32, SInt32>> points;
  for (int i = 0; i < 4096; ++i) {
    const SInt32 x = seams ? ((239 + 240 * (i % 3)) << 16) + 0x8000 + 0x3000 : (40 << 16) + i * 0x2A3F;
    const SInt32 y = (30 << 16) + i * 0x1B71;
    points.emplace_back(x, y);
  }
  return points;
}

void BM_Neighbourhood(benchmark::State& state, bool seams, SInt16 wrap_mode) {
  canvas* c = MakeCanvas(0);
  if (c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  if (wrap_mode) {
    c->wraps = 1;
    c->wrap_type = wrap_mode;
    c->wrap_offset = 100;
  }
  const auto points = Stroke(seams);
  UInt32 upper[2], lower[2];
  UInt16 fx, fy;
  size_t i = 0;
  for (auto _ : state) {
    // In a tiled picture the stroke runs over the pattern's edge again and again.
    const auto [x, y] = points[i++ & 4095];
    pb_get_tmap_neighborhood(c, kPlaneImage, wrap_mode ? x * 3 : x, y, upper, lower, &fx, &fy, nullptr, 0);
    benchmark::DoNotOptimize(upper[0] + lower[1] + fx + fy);
  }
  Release(c);
}
BENCHMARK_CAPTURE(BM_Neighbourhood, in_tile, false, 0);
BENCHMARK_CAPTURE(BM_Neighbourhood, tile_seam, true, 0);
BENCHMARK_CAPTURE(BM_Neighbourhood, wrapped_rows_shifted, false, 2);

void BM_Composited(benchmark::State& state) {
  canvas* c = MakeCanvas(static_cast<int>(state.range(0)));
  if (c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  const auto points = Stroke(false);
  size_t i = 0;
  for (auto _ : state) {
    const auto [x, y] = points[i++ & 4095];
    benchmark::DoNotOptimize(pb_get_tmap_composited(c, x, y));
  }
  Release(c);
}
BENCHMARK(BM_Composited)->Arg(0)->Arg(1)->Arg(3);

void BM_AveragedComposited(benchmark::State& state) {
  canvas* c = MakeCanvas(0);
  if (c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  const auto points = Stroke(false);
  size_t i = 0;
  for (auto _ : state) {
    const auto [x, y] = points[i++ & 4095];
    benchmark::DoNotOptimize(
        load_averaged_pixel_composited(c, static_cast<SInt16>(x >> 16), static_cast<SInt16>(y >> 16), 0x40000));
  }
  Release(c);
}
BENCHMARK(BM_AveragedComposited);

}  // namespace
