// Clone-source spans as the clone dabs fetch them: 64-pixel rows of a dab box walked over a 1024 x 768
// photograph-sized canvas source, through the offset (row copy), affine (rotation and scale, incremental
// 16.16) and perspective (every pixel mapped in doubles) fetchers. Rates are source-span pixels per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_canvas.h"
#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/clone/clone_fetch.h"
#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/picture/database/row_access.h"

namespace {

constexpr int kSpan = 64;
constexpr int kRowsPerDab = 64;

// A gradient source canvas made the clone source, with the control points of `type`: the destination
// points offset, turned or tilted against the source corners.
struct CloneSource : bench::BenchCanvas {
  explicit CloneSource(UInt8 type) : BenchCanvas(768, 1024, 0xFFFFFFFF, "/photos/clone.jpg") {
    if (c == nullptr) return;
    std::vector<UInt32> row(1024);
    for (int y = 0; y < 768; ++y) {
      for (int x = 0; x < 1024; ++x) row[x] = static_cast<UInt32>((x & 255) << 16 | (y & 255) << 8 | ((x ^ y) & 255));
      RIP_pb_put(c->image, static_cast<SInt16>(y), 0, 1024, row.data());
    }
    clone_source = c;
    bdef.clone_type = type;
    clone_max = clone_point_pairs(type);
    clone_cnt = clone_max;
    set_clone_src_cp_to_corners();
    // Destination quad: the source corners pulled in and tilted, so every map is a real one.
    const SInt16 dest[4][2] = {{40, 30}, {960, 80}, {1000, 700}, {20, 740}};
    for (int i = 0; i < 4; ++i) {
      clone_dest_h[i] = dest[i][0];
      clone_dest_v[i] = dest[i][1];
      clone_dest[2 * i] = dest[i][0];
      clone_dest[2 * i + 1] = dest[i][1];
    }
    clone_awaiting = 0;
    refigure_clone_mapping();
  }
  ~CloneSource() {
    clone_source = nullptr;
    bdef.clone_type = 0;
    clone_max = clone_cnt = clone_awaiting = 0;
    refigure_clone_mapping();
  }
};

void BM_CloneSpan(benchmark::State& state, UInt8 type) {
  CloneSource fixture(type);
  if (fixture.c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  std::vector<UInt32> span(kSpan);
  int dab = 0;
  for (auto _ : state) {
    // One dab box per iteration, its place moving along a diagonal stroke.
    const int left = 100 + (dab * 37) % 800, top = 50 + (dab * 23) % 600;
    ++dab;
    for (int r = 0; r < kRowsPerDab; ++r) {
      clone_get_composited(static_cast<SInt16>(top + r), static_cast<SInt16>(left), kSpan, span.data());
      benchmark::DoNotOptimize(span.data());
    }
  }
  bench::SetPixelRate(state, kSpan * kRowsPerDab);
}
BENCHMARK_CAPTURE(BM_CloneSpan, offset, UInt8{kCloneNormal1});
BENCHMARK_CAPTURE(BM_CloneSpan, affine, UInt8{kCloneRotateScale2});
BENCHMARK_CAPTURE(BM_CloneSpan, perspective, UInt8{kClonePerspective4});

}  // namespace
