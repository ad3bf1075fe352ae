// Display rasterisation: a whole view drawn tile by tile through the window-to-picture map, in
// megapixels per second of window pixels drawn.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/picture/tests/tiled_picture.h"

namespace {

constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768;

using display_fixture::TiledPicture;

TiledPicture BenchPicture(int width, int height) {
  const int columns = (width + 239) / 240;
  return TiledPicture(width, height, [columns](int c, int r, int x, int y) {
    return static_cast<UInt32>((y * 240 + x) * 2654435761u + (r * columns + c));
  });
}

void RunView(benchmark::State& state, int picture_width, int picture_height, double zoom, double degrees) {
  const TiledPicture pic = BenchPicture(picture_width, picture_height);
  const CanvasTransforms t = display_fixture::ViewTransforms(zoom, degrees, pic.width / 2, pic.height / 2,
                                                             kViewWidth / 2, kViewHeight / 2);
  const Rect window{0, 0, kViewHeight, kViewWidth};
  std::vector<UInt32> buffer(static_cast<size_t>(kViewWidth) * kViewHeight);
  for (auto _ : state) {
    display_fixture::DrawTiles(pic, t, window, kRasterizeTilePixels, buffer.data());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  constexpr double kPixels = static_cast<double>(kViewWidth) * kViewHeight;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
  state.counters["Mpixel"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The case the display meets most: a photograph of the view's size at zoom 1 (rows are straight copies).
void BM_RasterizeView_Zoom1(benchmark::State& state) { RunView(state, kViewWidth, kViewHeight, 1.0, 0.0); }
BENCHMARK(BM_RasterizeView_Zoom1)->Unit(benchmark::kMillisecond);

// A photograph twice the view's size shown whole: every other source pixel.
void BM_RasterizeView_Zoom05(benchmark::State& state) { RunView(state, 2 * kViewWidth, 2 * kViewHeight, 0.5, 0.0); }
BENCHMARK(BM_RasterizeView_Zoom05)->Unit(benchmark::kMillisecond);

// A rotated view: both source coordinates step along every row.
void BM_RasterizeView_Rotated(benchmark::State& state) { RunView(state, 2000, 2000, 1.0, 30.0); }
BENCHMARK(BM_RasterizeView_Rotated)->Unit(benchmark::kMillisecond);

}  // namespace
