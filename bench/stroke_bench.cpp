// Stroke throughput: dabs a second of a circular opacity brush along a long zigzag stroke over a 1024 x 768
// white canvas, one thread, at radii 4, 16 and 54 pixels. Each pass runs 28 rows from x 50 to 974 (and
// back) 24 pixels apart from y 50, 65 input points a row; dabs lie half a radius apart ("advance" 0.5).
// Rates are per wall-clock second.
#include <benchmark/benchmark.h>

#include "bench/bench_canvas.h"
#include "bench/bench_stroke.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/pens/round_brush.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/store/dab_procs.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/walk/store_contexts.h"
#include "engine/core/engine_globals.h"
#include "engine/methods/imagehose/structured_clone.h"

namespace {

StoreProc painting_store = nullptr;
SInt64 dabs = 0;

// Counts every dab stored, then stores it with the brush's own procedure.
void CountingStore(pen_header* pen, Point at, SInt32* position, picture* target, BrushStateRec* state) {
  ++dabs;
  painting_store(pen, at, position, target, state);
}

void BM_StrokeDabs(benchmark::State& state) {
  bench::BenchCanvas canvas(768, 1024, 0x00FFFFFF, "/bench/white.png");
  if (canvas.c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  bench::DrawInto(canvas.c);

  BrushDefinition d = plain_round_brush(static_cast<float>(state.range(0)));
  d.pen_type = kPenOpacity;
  d.opacity = 1.0f;
  d.advance = 0.5f;
  d.min_advance = 1.0f;
  d.resat = 1.0f;
  bench::NoAnimators(d);
  bdef = d;
  if (build_brush(nullptr, nullptr) != 0) {
    state.SkipWithError("pen build failed");
    return;
  }
  update_brush_globals();
  painting_store = storeproc;
  storeproc = CountingStore;
  set_brush_state_cur_color(0x00FF0000);

  StrokeParams params{0, 0, 0, 0, 0, &stroke_direc, 0, 0, 0};
  StructuredCloneParams clone{};
  dabs = 0;
  for (auto _ : state) {
    BrushSavePnt p = bench::Point16(50, 50);
    BrushEngine_brush_first_point(&p, params, clone, false);
    int row = 0;
    for (double y = 50; y < 718; y += 24, ++row) {
      const double x0 = (row & 1) ? 974 : 50, x1 = (row & 1) ? 50 : 974;
      for (int i = 0; i <= 64; ++i) {
        p = bench::Point16(x0 + (x1 - x0) * i / 64.0, y);
        BrushEngine_brush_next_point(&p, params, clone, false);
      }
    }
    BrushEngine_brush_draw_end();
  }
  state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(dabs), benchmark::Counter::kIsRate);
  state.counters["dabs"] = benchmark::Counter(static_cast<double>(dabs), benchmark::Counter::kAvgIterations);
  storeproc = painting_store;
  dispose_brush();
  bdef = built_bdef = BrushDefinition{};
  dispose_store_contexts();
  canvas::main_buffer = nullptr;
  main_drawing_picture = nullptr;
  main_drawing_buffer = nullptr;
}
BENCHMARK(BM_StrokeDabs)->Arg(4)->Arg(16)->Arg(54)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
