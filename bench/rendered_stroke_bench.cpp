// Rendered-brush throughput: a ribbon brush ("Trapezoid" profile, colour source, opacity 1, resat 1)
// painting a zigzag over a 1024 x 768 white canvas at half-widths 8, 20 and 54 pixels. Each pass runs 28
// rows from x 50 to 974 (and back) 24 pixels apart, 65 points a row, every point one ribbon segment; the
// rows turn through two right angles at each end. Reports segments and ribbon pixels
// (length x width) per wall-clock second.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_canvas.h"
#include "bench/bench_stroke.h"
#include "engine/brush/classes/brush_base.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/pens/round_brush.h"
#include "engine/brushes/rendered/rendered_brush.h"

namespace {

void BM_RenderedStroke(benchmark::State& state) {
  bench::BenchCanvas canvas(768, 1024, 0x00FFFFFF, "/bench/white.png");
  if (canvas.c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  bench::DrawInto(canvas.c);
  CBrushInit();

  const float radius = static_cast<float>(state.range(0));
  BrushDefinition d = plain_round_brush(radius);
  d.dab_type = kDabRendered;
  d.profile = kProfileTrapezoid;
  d.brush_source = kSourceColor;
  d.min_radius_fraction = 1.0f;
  d.opacity = 1.0f;
  d.resat = 1.0f;
  d.foreground_color = 0x00203070;
  bench::NoAnimators(d);
  bdef = d;
  fore_rgb_color = d.foreground_color;
  update_brush_globals();
  auto* brush = dynamic_cast<CRenderedBrush*>((*glbTinvolo.fBrushGlobals)->current_brush);
  if (brush == nullptr) {
    state.SkipWithError("no rendered brush");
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
  const double length = 27 * 24.0 + 28 * 924.0;
  SInt64 segments = 0;
  for (auto _ : state) {
    brush->SetUpStroke(canvas.c, canvas.c, nullptr);
    BrushTrackingState prev{&points[0], 0, 0, 0};
    brush->PaintVector(nullptr, &prev, true, false, false);
    for (size_t i = 1; i < points.size(); ++i) {
      BrushTrackingState cur{&points[i], 0, 0, 0};
      brush->PaintVector(&prev, &cur, false, false, false);
      prev = cur;
      ++segments;
    }
    CRect damage;
    brush->EndStroke(damage);
  }
  state.counters["segments/s"] = benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsRate);
  bench::SetPixelRate(state, length * 2.0 * (radius + 0.5));
  CBrushFree();
  bdef = built_bdef = BrushDefinition{};
  dispose_store_contexts();
  canvas::main_buffer = nullptr;
  main_drawing_picture = nullptr;
  main_drawing_buffer = nullptr;
}
BENCHMARK(BM_RenderedStroke)->Arg(8)->Arg(20)->Arg(54)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
