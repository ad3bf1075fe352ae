// Selection rendering on a 1024 x 768 canvas: scan conversion of a canvas-sized frisket, and the same
// with a feather, in milliseconds per rendering.
#include <benchmark/benchmark.h>

#include "bench/bench_canvas.h"
#include "engine/picture/selection/frisket_render.h"
#include "engine/picture/tests/frisket_shapes.h"

namespace {

constexpr SInt16 kWidth = 1024;
constexpr SInt16 kHeight = 768;

// An inset canvas-sized outline with slanted corners and an oval-like hole, so that both fill rules and
// partial coverage along slanted sides are exercised.
frisket* CanvasFrisket(Fixed feather) {
  frisket* f = frisket_shapes::Polygon({{8.5, 0.25}, {1015.5, 8.75}, {1023.75, 760.5}, {0.25, 767.5}});
  frisket_shapes::AddChild(f, frisket_shapes::Polygon({{312.25, 384}, {512, 184.5}, {711.75, 384}, {512, 583.5}}));
  f->feather = feather;
  return f;
}

void RunRender(benchmark::State& state, Fixed feather) {
  bench::BenchCanvas fixture(kHeight, kWidth, 0xFFFFFFFF, "bench");  // nothing selected
  if (fixture.c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  frisket* f = CanvasFrisket(feather);
  for (auto _ : state) {
    Rect r;
    render_frisket_and_feather(fixture.c, f, &r);
    benchmark::DoNotOptimize(r);
  }
  freefrisket(f);
  state.counters["Mpixel"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FrisketScanConvert(benchmark::State& state) { RunRender(state, 0); }
BENCHMARK(BM_FrisketScanConvert)->Unit(benchmark::kMillisecond);

// Feather radius 2.5 pixels (one pass) and 10 pixels (two passes); the feather's cost does not grow
// with the radius.
void BM_FrisketScanConvertAndFeather(benchmark::State& state) { RunRender(state, state.range(0) * 0x8000); }
BENCHMARK(BM_FrisketScanConvertAndFeather)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
