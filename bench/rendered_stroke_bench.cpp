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
  auto* brush = bench::UseComputedBrush<CRenderedBrush>(d);
  if (brush == nullptr) {
    state.SkipWithError("no rendered brush");
    return;
  }
  std::vector<BrushSavePnt> points = bench::ZigzagPoints();
  const double length = 27 * 24.0 + 28 * 924.0;
  SInt64 segments = 0;
  for (auto _ : state) segments += bench::PlayOnBrush(brush, canvas.c, points);
  state.counters["segments/s"] = benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsRate);
  bench::SetPixelRate(state, length * 2.0 * (radius + 0.5));
  bench::ReleaseBrushEngine();
}
BENCHMARK(BM_RenderedStroke)->Arg(8)->Arg(20)->Arg(54)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
