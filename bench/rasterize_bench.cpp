// Display rasterisation: a whole view drawn tile by tile through the window-to-picture map, in
// megapixels per second of window pixels drawn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/picture/display/tile_rasterizer.h"
#include "engine/picture/model/canvas_transforms.h"
#include "engine/picture/tiles/tile.h"

namespace {

constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768;

struct Picture {
  int width, height, columns, rows;
  std::vector<std::vector<UInt32>> blocks;

  Picture(int w, int h) : width(w), height(h), columns((w + 239) / 240), rows((h + 239) / 240) {
    blocks.resize(static_cast<size_t>(columns) * rows, std::vector<UInt32>(kTileWords));
    for (int i = 0; i < columns * rows; ++i)
      for (int k = 0; k < kTileWords; ++k) blocks[i][k] = static_cast<UInt32>(k * 2654435761u + i);
  }
};

CanvasTransforms ViewOf(const Picture& pic, double zoom, double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180.0;
  const SInt32 m[4] = {static_cast<SInt32>(std::cos(a) * 65536.0), static_cast<SInt32>(std::sin(a) * 65536.0),
                       static_cast<SInt32>(-std::sin(a) * 65536.0), static_cast<SInt32>(std::cos(a) * 65536.0)};
  const SInt32 P[2] = {pic.width / 2 * 65536, pic.height / 2 * 65536};
  const SInt32 W[2] = {kViewWidth / 2 * 65536, kViewHeight / 2 * 65536};
  CanvasTransforms t;
  t.Init(P, W, static_cast<SInt32>(zoom * 65536.0), m);
  return t;
}

// The visible tiles of the picture into the window buffer, as the display path walks them.
void DrawView(const Picture& pic, const CanvasTransforms& t, const Rect& window, UInt32* buffer) {
  Rect visible;
  t.window_rect_to_picture_rect(&window, &visible);
  const Rect whole{0, 0, static_cast<SInt16>(pic.height), static_cast<SInt16>(pic.width)};
  if (!SectRect(&visible, &whole, &visible)) return;
  for (int i = visible.top / 240; i < (visible.bottom - 1) / 240 + 1; ++i) {
    for (int j = visible.left / 240; j < (visible.right - 1) / 240 + 1; ++j) {
      const Rect tile{static_cast<SInt16>(i * 240), static_cast<SInt16>(j * 240), static_cast<SInt16>(i * 240 + 240),
                      static_cast<SInt16>(j * 240 + 240)};
      Rect clip;
      if (!SectRect(&tile, &visible, &clip)) continue;
      const Rect local{static_cast<SInt16>(clip.top - tile.top), static_cast<SInt16>(clip.left - tile.left),
                       static_cast<SInt16>(std::min<int>(clip.bottom, pic.height) - tile.top),
                       static_cast<SInt16>(std::min<int>(clip.right, pic.width) - tile.left)};
      Rect draw;
      t.picture_rect_to_window_rect(&clip, &draw);
      InsetRect(&draw, -1, -1);
      if (!SectRect(&draw, &window, &draw)) continue;
      const Point corner{draw.top, draw.left};
      SInt32 start[2];
      t.window_point_to_picture_fixed(&corner, start);
      RasterizeTile(kRasterizeTilePixels, t.window_to_picture, draw, start, pic.blocks[i * pic.columns + j].data(),
                    tile, 240, local, buffer, window, nullptr, nullptr, nullptr, 0x10000);
    }
  }
}

void RunView(benchmark::State& state, int picture_width, int picture_height, double zoom, double degrees) {
  const Picture pic(picture_width, picture_height);
  const CanvasTransforms t = ViewOf(pic, zoom, degrees);
  const Rect window{0, 0, kViewHeight, kViewWidth};
  std::vector<UInt32> buffer(static_cast<size_t>(kViewWidth) * kViewHeight);
  for (auto _ : state) {
    DrawView(pic, t, window, buffer.data());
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
