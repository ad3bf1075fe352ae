// The view layer composing offscreen: a whole 1024 x 768 frame of a typical tree (a canvas holding a
// picture, a panel with text and a button, a half-transparent caption), and the update of one 256 x 256
// band of the canvas as a painting sends it (drawn into the canvas's own pixels, then composed with what
// lies over it), each presented to the offscreen back-end.
#include <benchmark/benchmark.h>

#include "platform/backends/offscreen_backend.h"
#include "platform/ui/window.h"
#include "tools/ui_demo/demo_tree.h"

namespace {

using namespace platform::ui;

struct TypicalScreen {
  TypicalScreen() : tree(ui_demo::buildDemoTree(window)) {
    tree.caption->setAlpha(1.0f);
    window.display();
  }
  Window window{Size{1024, 768}};
  platform::backends::OffscreenBackend backend{window};
  ui_demo::DemoTree tree;
};

void BM_ViewsFullFrame(benchmark::State& state) {
  TypicalScreen screen;
  for (auto _ : state) {
    screen.window.setNeedsDisplay();
    screen.window.display();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 768);
  state.counters["frames"] = static_cast<double>(screen.backend.framesPresented());
}
BENCHMARK(BM_ViewsFullFrame)->Unit(benchmark::kMillisecond);

void BM_ViewsBandUpdate(benchmark::State& state) {
  TypicalScreen screen;
  const Size canvas = screen.tree.canvas->bounds().size;
  // Bands walk over the canvas, the last row of them under the caption.
  const int columns = static_cast<int>(canvas.width) / 256, rows = static_cast<int>(canvas.height) / 256;
  int band = 0;
  for (auto _ : state) {
    const int column = band % columns, row = (band / columns) % rows;
    ++band;
    screen.tree.canvas->setNeedsDisplayInRect(Rect(static_cast<float>(column * 256), static_cast<float>(row * 256) +
                                                       (canvas.height - static_cast<float>(rows * 256)),
                                                   256, 256));
    screen.window.display();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 256 * 256);
}
BENCHMARK(BM_ViewsBandUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
