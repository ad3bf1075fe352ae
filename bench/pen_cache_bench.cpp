// Pen cache builds: how many builds a second for one round, bristle or stepped brush at radii 4, 16 and 54
// pixels (the smart strokes rebuild the pens at every pass).
#include <benchmark/benchmark.h>

#include "bench/bench_canvas.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/pens/bristle_dab.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/pens/round_brush.h"
#include "engine/foundation/toolbox/random.h"

namespace {

BrushDefinition RoundBrush(float radius) { return plain_round_brush(radius); }

void RunBuilds(benchmark::State& state, BrushDefinition const& d) {
  bench::TilePool pool;
  random_going = true;
  install_speckle_fpu();
  bdef = d;
  for (auto _ : state) {
    if (build_brush(nullptr, nullptr) != 0) {
      state.SkipWithError("build failed");
      break;
    }
    benchmark::DoNotOptimize(pen_vector);
  }
  state.counters["pens"] = nvector;
  dispose_brush();
  npoints = 0;
  pointbuf = nullptr;
  state.SetItemsProcessed(state.iterations());
}

// One entry: a round pen with its phase pens.
void BM_RoundPenBuild(benchmark::State& state) { RunBuilds(state, RoundBrush(static_cast<float>(state.range(0)))); }
BENCHMARK(BM_RoundPenBuild)->Arg(4)->Arg(16)->Arg(54)->Unit(benchmark::kMicrosecond);

// One entry of the static bristle dab: 16 phase pens, each drawn from the speckle set.
void BM_BristlePenBuild(benchmark::State& state) {
  BrushDefinition d = RoundBrush(static_cast<float>(state.range(0)));
  d.dab_type = kDabStaticBristle;
  RunBuilds(state, d);
}
BENCHMARK(BM_BristlePenBuild)->Arg(4)->Arg(16)->Arg(54)->Unit(benchmark::kMicrosecond);

// A whole stepped cache: radii from 0.2 of the radius by ratio 1.2, and angle steps over half a turn.
void BM_SteppedCacheBuild(benchmark::State& state) {
  BrushDefinition d = RoundBrush(static_cast<float>(state.range(0)));
  d.min_radius_fraction = 0.2f;
  d.radius_log = 1.2f;
  d.delta_angle = 3.14159f;
  d.min_angle = 0.2f;
  d.thinness = 0.5f;
  RunBuilds(state, d);
}
BENCHMARK(BM_SteppedCacheBuild)->Arg(4)->Arg(16)->Arg(54)->Unit(benchmark::kMillisecond);

}  // namespace
