// Bristle-stroke throughput: a "CamelHair" bristle brush (feature size 3, opacity 1, resat 1, no jitter)
// painting a zigzag over a 1024 x 768 white canvas, one thread, at radii 8, 20 and 54 pixels. Each pass
// runs 28 rows from x 50 to 974 (and back) 24 pixels apart, 65 points a row, every point one brush step.
// Reports steps (dabs) and bristle segments per wall-clock second.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_canvas.h"
#include "bench/bench_stroke.h"
#include "engine/brush/classes/brush_base.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/round_brush.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/walk/store_contexts.h"
#include "engine/brushes/bristle/bristle_brush.h"
#include "engine/core/engine_globals.h"

namespace {

void BM_BristleStroke(benchmark::State& state) {
  bench::BenchCanvas canvas(768, 1024, 0x00FFFFFF, "/bench/white.png");
  if (canvas.c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  bench::DrawInto(canvas.c);
  CBrushInit();

  BrushDefinition d = plain_round_brush(static_cast<float>(state.range(0)));
  d.dab_type = kDabCamelHair;
  d.feature_size = 3.0f;
  d.opacity = 1.0f;
  d.resat = 1.0f;
  d.jitter = 0.0f;
  d.foreground_color = 0x00203070;
  bench::NoAnimators(d);
  auto* brush = bench::UseComputedBrush<CBristleBrush>(d);
  if (brush == nullptr) {
    state.SkipWithError("no bristle brush");
    return;
  }
  std::vector<BrushSavePnt> points = bench::ZigzagPoints();
  SInt64 steps = 0;
  for (auto _ : state) steps += bench::PlayOnBrush(brush, canvas.c, points);
  const double segments = static_cast<double>(steps) * brush->bristle_set().count;
  state.counters["bristles"] = static_cast<double>(brush->bristle_set().count);
  state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["segments/s"] = benchmark::Counter(segments, benchmark::Counter::kIsRate);
  bench::ReleaseBrushEngine();
}
BENCHMARK(BM_BristleStroke)->Arg(8)->Arg(20)->Arg(54)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
