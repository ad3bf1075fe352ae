// Bristle-line throughput: the anti-aliased segments a bristle brush draws, straight through the line
// object as a bristle step calls it (tiles preloaded for the step), without the brush around them. Each
// step moves 240 bristle tips, scattered over a disc of radius 12, by 14 pixels along a zigzag over a
// 1024 x 768 white canvas; every fourth bristle carries no paint. Arg 0: strokes along x (x-major
// segments), 1: along y (y-major), each with an opacity that changes along the segment; 2 and 3: the same
// at a steady opacity below 1, as the bristle brushes paint; 4 to 7: as 0 to 3, four segments at a time
// (PictureLinesTo); 8 to 11: eight at a time, as the bristle brush draws its hairs (in 256-bit lanes where
// the processor has them). Reports segments per wall-clock second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <type_traits>
#include <vector>

#include "bench/bench_canvas.h"
#include "bench/bench_stroke.h"
#include "engine/brushes/bristle/bristle_set.h"
#include "engine/brushes/lines/anti_aliased_line.h"

namespace {

void BM_BristleLines(benchmark::State& state) {
  bench::BenchCanvas canvas(768, 1024, 0x00FFFFFF, "/bench/white.png");
  if (canvas.c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  bench::DrawInto(canvas.c);
  const bool along_y = (state.range(0) & 1) != 0, steady = (state.range(0) & 2) != 0;
  const int together = state.range(0) >= 8 ? 8 : state.range(0) >= 4 ? 4 : 1;
  // The tips' offsets from the brush centre: a sunflower spiral fills the disc evenly.
  constexpr int kBristles = 240;
  std::vector<TBristlePoint> tips(kBristles);
  for (int i = 0; i < kBristles; ++i) {
    const double r = 12.0 * std::sqrt((i + 0.5) / kBristles), a = i * 2.399963;
    tips[static_cast<size_t>(i)].dx = static_cast<float>(r * std::cos(a));
    tips[static_cast<size_t>(i)].dy = static_cast<float>(r * std::sin(a));
    tips[static_cast<size_t>(i)].amount = i % 4 == 3 ? 0.0f : 0.4f + 0.6f * static_cast<float>(i % 7) / 6.0f;
  }
  TSpeckleDef set{};
  set.bristles = tips.data();
  set.count = kBristles;
  CAntiAliasedLine line;
  line.SetContext(canvas.c, canvas.c, nullptr, CRect(0, 0, canvas.c->height, canvas.c->width));
  // The brush centres: rows 24 pixels apart, 14 pixels a step, turning at the edges.
  std::vector<std::pair<float, float>> centres;
  for (int row = 0; row < 28; ++row)
    for (int i = 0; i <= 48; ++i) {
      const float along = 50.0f + 14.0f * static_cast<float>((row & 1) ? 48 - i : i), across = 50.0f + 24.0f * row;
      centres.emplace_back(along_y ? across * 1.25f : along, along_y ? along * 0.7f : across);
    }
  // A segment into its group, the group drawn when full.
  CPlainLine four[4], eight[8];
  auto add_to_group = [&](auto& group, int i, const CPlainLine& k) {
    constexpr int kSize = std::extent_v<std::remove_reference_t<decltype(group)>>;
    group[i % kSize] = k;
    if (i % kSize == kSize - 1) {
      CRect out[kSize];
      line.PictureLinesTo(group, out, false, true);
    }
  };
  SInt64 segments = 0;
  for (auto _ : state) {
    for (size_t step = 1; step < centres.size(); ++step) {
      const auto [px, py] = centres[step - 1];
      const auto [cx, cy] = centres[step];
      for (TBristlePoint& b : tips) b.x0 = px + b.dx, b.y0 = py + b.dy, b.x1 = cx + b.dx, b.y1 = cy + b.dy;
      line.PreloadTiles(set, false);
      for (int i = 0; i < kBristles; ++i) {
        const TBristlePoint& b = tips[static_cast<size_t>(i)];
        CPixel c0, c1;
        c0.Put(0x00203070u + static_cast<UInt32>(i) * 0x010203u);
        c1.Put(0x00305080u + static_cast<UInt32>(i) * 0x020101u);
        const float o1 = steady ? b.amount * 0.9f : b.amount;
        if (together > 1) {
          const CPlainLine k{b.x0, b.y0, b.x1, b.y1, b.amount * 0.9f, o1, c0, c1, nullptr};
          if (together == 8)
            add_to_group(eight, i, k);
          else
            add_to_group(four, i, k);
          continue;
        }
        CRect out;
        line.PictureLineTo(b.x0, b.y0, b.amount * 0.9f, c0, b.x1, b.y1, o1, c1, out, false, false, true);
      }
      line.UnlockTiles();
      segments += kBristles;
    }
  }
  state.counters["segments/s"] = benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsRate);
  bench::ReleaseBrushEngine();
}
BENCHMARK(BM_BristleLines)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
