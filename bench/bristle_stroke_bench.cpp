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
  bdef = d;
  fore_rgb_color = d.foreground_color;
  update_brush_globals();
  auto* brush = dynamic_cast<CBristleBrush*>((*glbTinvolo.fBrushGlobals)->current_brush);
  if (brush == nullptr) {
    state.SkipWithError("no bristle brush");
    return;
  }
  cbrush_do_color = 1;
  cbrush_do_depth = 0;

  std::vector<BrushSavePnt> points;
  int row = 0;
  for (double y = 50; y < 718; y += 24, ++row) {
    const double x0 = (row & 1) ? 974 : 50, x1 = (row & 1) ? 50 : 974;
    for (int i = 0; i <= 64; ++i) points.push_back(bench::Point16(x0 + (x1 - x0) * i / 64.0, y));
  }
  SInt64 steps = 0, segments = 0;
  for (auto _ : state) {
    brush->SetUpStroke(canvas.c, canvas.c, nullptr);
    BrushTrackingState prev{&points[0], 0, 0, 0};
    brush->PaintVector(nullptr, &prev, true, false, false);
    for (size_t i = 1; i < points.size(); ++i) {
      BrushTrackingState cur{&points[i], 0, 0, 0};
      brush->PaintVector(&prev, &cur, false, false, false);
      prev = cur;
      ++steps;
      segments += brush->bristle_set().count;
    }
    CRect damage;
    brush->EndStroke(damage);
  }
  state.counters["bristles"] = static_cast<double>(brush->bristle_set().count);
  state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["segments/s"] = benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsRate);
  CBrushFree();
  bdef = built_bdef = BrushDefinition{};
  dispose_store_contexts();
  canvas::main_buffer = nullptr;
  main_drawing_picture = nullptr;
  main_drawing_buffer = nullptr;
}
BENCHMARK(BM_BristleStroke)->Arg(8)->Arg(20)->Arg(54)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
