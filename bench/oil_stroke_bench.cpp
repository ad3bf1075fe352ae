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
  bdef = d;
  fore_rgb_color = d.foreground_color;
  update_brush_globals();
  auto* tool = dynamic_cast<CDigitalOilTool*>((*glbTinvolo.fBrushGlobals)->current_brush);
  if (tool == nullptr) {
    state.SkipWithError("no oil tool");
    return;
  }
  cbrush_do_color = 1;
  cbrush_do_depth = 0;

  std::vector<BrushSavePnt> points;
  int line = 0;
  for (double y = 50; y < 718; y += 24, ++line) {
    const double x0 = (line & 1) ? 974 : 50, x1 = (line & 1) ? 50 : 974;
    for (int i = 0; i <= 462; ++i) points.push_back(bench::Point16(x0 + (x1 - x0) * i / 462.0, y));
  }
  SInt64 dabs = 0;
  for (auto _ : state) {
    tool->SetUpStroke(canvas.c, canvas.c, nullptr);
    BrushTrackingState prev{&points[0], 0, 0, 0};
    tool->PaintVector(nullptr, &prev, true, false, false);
    for (size_t i = 1; i < points.size(); ++i) {
      BrushTrackingState cur{&points[i], 0, 0, 0};
      tool->PaintVector(&prev, &cur, false, false, false);
      prev = cur;
    }
    CRect damage;
    tool->EndStroke(damage);
    dabs += tool->fDabCount;
  }
  state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(dabs), benchmark::Counter::kIsRate);
  CBrushFree();
  bdef = built_bdef = BrushDefinition{};
  dispose_store_contexts();
  canvas::main_buffer = nullptr;
  main_drawing_picture = nullptr;
  main_drawing_buffer = nullptr;
}
BENCHMARK(BM_OilStroke)->Arg(8)->Arg(20)->Arg(54)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
