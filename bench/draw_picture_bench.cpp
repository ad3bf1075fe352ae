// Display refresh: a whole 1024 x 768 view of a canvas of the same size drawn with draw_picture, from the
// canvas tiles through the window buffer to the application's callback.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_canvas.h"
#include "engine/core/app_callbacks.h"
#include "engine/core/engine_globals.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/canvas.h"
#include "engine/picture/views/document_window.h"
#include "engine/picture/views/edit_area.h"
#include "engine/picture/views/view_operations.h"
#include "platform/graphics/image.h"

namespace {

UInt32 delivered = 0;

// Runs as the refresh callback; reading a pixel makes it touch the image it is handed. The
// unsigned sum may wrap, as its value is not used.
void Show(const platform::Image& image, PaintViewRect, float) { delivered += image.Pixel(0, 0); }

void BM_DrawPicture_FullView(benchmark::State& state) {
  bench::TilePool pool;
  dozov_gAppWindowLocalRect = TKdRect(0, 0, 1024, 768);
  dozovUpdatePaintView = &Show;

  canvas* c = make_picture(768, 1024, TKdStringUTF8("/photos/gradient.jpg"), 0xFFFFFFFF, true);
  // The edit window is only attempted once the canvas exists, because the test stops at a null
  // canvas.
  if (c == nullptr || !make_edit_window(c, false, nullptr)) {
    state.SkipWithError("no canvas");
    return;
  }
  std::vector<UInt32> row(1024);
  for (int y = 0; y < 768; ++y) {
    // Red rises from 0 to 255 across the row, green from 0 to 255 down the canvas, and blue
    // repeats every 256 pixels. The last pixel, x 1023 and y 767, gets 0x00FFFFFE.
    for (int x = 0; x < 1024; ++x) row[x] = static_cast<UInt32>((x * 255 / 1023) << 16 | (y * 255 / 767) << 8 | ((x + y) & 255));
    RIP_pb_put(c->image, static_cast<SInt16>(y), 0, 1024, row.data());
  }
  TnvlEditArea& area = *c->GetEditArea();
  for (auto _ : state) {
    benchmark::DoNotOptimize(draw_picture(area, nullptr));
    benchmark::ClobberMemory();
  }
  // Given per iteration: the library multiplies these 0.786 megapixels by the iteration count
  // before dividing by time.
  state.counters["Mpixel"] = benchmark::Counter(1024.0 * 768.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);

  area.GetDocWindow()->Dispose();
  // The pointer and its two sizes are cleared together, so that no size remains for a null buffer.
  span_buffer = nullptr;
  span_buffer_size = 0;
  span_buffer_memory_allocated = 0;
  dozov_CgImage = platform::Image();
  dozovUpdatePaintView = nullptr;
}
BENCHMARK(BM_DrawPicture_FullView)->Unit(benchmark::kMillisecond);

}  // namespace
