// Per-dab pixel reads of the brush engine: the 2-by-2 neighbourhood inside a tile, at tile seams and at the
// edges of a tiled pattern, and the composited read with 0, 1 and 3 layers over the canvas. Positions walk
// the canvas like a stroke's dabs; each figure is nanoseconds per call.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_canvas.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/pixels/pixel_readers.h"

namespace {

// A 1024 x 768 canvas with a gradient, and `layers` half-opaque floaters covering most of it.
struct PaintedCanvas : bench::BenchCanvas {
  explicit PaintedCanvas(int layers) : BenchCanvas(768, 1024, 0xFFFFFFFF, "/photos/bench.jpg") {
    if (c == nullptr) return;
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
  }
};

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
  PaintedCanvas fixture(0);
  canvas* c = fixture.c;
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
}
BENCHMARK_CAPTURE(BM_Neighbourhood, in_tile, false, 0);
BENCHMARK_CAPTURE(BM_Neighbourhood, tile_seam, true, 0);
BENCHMARK_CAPTURE(BM_Neighbourhood, wrapped_rows_shifted, false, 2);

// Times `read(c, x, y)` at the dab positions of a stroke over a canvas with `layers` floaters.
template <typename Read>
void RunStrokeReads(benchmark::State& state, int layers, Read read) {
  PaintedCanvas fixture(layers);
  if (fixture.c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  const auto points = Stroke(false);
  size_t i = 0;
  for (auto _ : state) {
    const auto [x, y] = points[i++ & 4095];
    benchmark::DoNotOptimize(read(fixture.c, x, y));
  }
}

void BM_Composited(benchmark::State& state) {
  RunStrokeReads(state, static_cast<int>(state.range(0)),
                 [](canvas* c, SInt32 x, SInt32 y) { return pb_get_tmap_composited(c, x, y); });
}
BENCHMARK(BM_Composited)->Arg(0)->Arg(1)->Arg(3);

void BM_AveragedComposited(benchmark::State& state) {
  RunStrokeReads(state, 0, [](canvas* c, SInt32 x, SInt32 y) {
    return load_averaged_pixel_composited(c, static_cast<SInt16>(x >> 16), static_cast<SInt16>(y >> 16), 0x40000);
  });
}
BENCHMARK(BM_AveragedComposited);

}  // namespace
