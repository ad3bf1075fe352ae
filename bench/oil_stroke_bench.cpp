// Digital oil throughput: the oil tool (Rounded profile, load 0.5, blend 0.5, wetness 0.5) painting a
// zigzag over a 1024 x 768 canvas of two colours, one thread, at radii 8, 20 and 54 pixels. Each pass
// runs 28 rows from x 50 to 974 (and back) 24 pixels apart, one point every 2 pixels. Reports the oil
// dabs (canvas samples and quads) per wall-clock second.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_canvas.h"
#include "bench/bench_stroke.h"
#include "engine/brush/classes/brush_base.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/pens/round_brush.h"
#include "engine/brushes/digital_oil/digital_oil_brush.h"
#include "engine/picture/database/row_access.h"

namespace {

void BM_OilStroke(benchmark::State& state) {
  bench::BenchCanvas canvas(768, 1024, 0x00FFFFFF, "/bench/white.png");
  if (canvas.c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  // Left half red, right half blue, so the wells pick up and mix paint.
  std::vector<UInt32> row(1024);
  for (int x = 0; x < 1024; ++x) row[x] = x < 512 ? 0x00C03020 : 0x002040C0;
  for (int y = 0; y < 768; ++y) RIP_pb_put(canvas.c->image, static_cast<SInt16>(y), 0, 1024, row.data());
  bench::DrawInto(canvas.c);
  CBrushInit();

  BrushDefinition d = plain_round_brush(static_cast<float>(state.range(0)));
  d.dab_type = kDabDigitalOilTool;
  d.oil_profile = kProfileRounded;
  d.oil_load = 0.5f;
  d.oil_viscosity = 0.2f;
  d.oil_blend = 0.5f;
  d.oil_bristling = 0.5f;
  d.oil_clumpiness = 0.25f;
  d.oil_wetness = 0.5f;
  d.oil_trailoff = 1.0f;
  d.opacity = 1.0f;
  d.min_radius_fraction = 1.0f;
  d.foreground_color = 0x00F0E0A0;
  bench::NoAnimators(d);
  auto* tool = bench::UseComputedBrush<CDigitalOilTool>(d);
  if (tool == nullptr) {
    state.SkipWithError("no oil tool");
    return;
  }
  // One point every 2 pixels.
  std::vector<BrushSavePnt> points = bench::ZigzagPoints(462);
  SInt64 dabs = 0;
  for (auto _ : state) {
    bench::PlayOnBrush(tool, canvas.c, points);
    dabs += tool->fDabCount;
  }
  state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(dabs), benchmark::Counter::kIsRate);
  bench::ReleaseBrushEngine();
}
BENCHMARK(BM_OilStroke)->Arg(8)->Arg(20)->Arg(54)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
