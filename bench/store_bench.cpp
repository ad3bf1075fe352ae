// Dab stores per second through the real tile walk, the plain tile worker and pen_opacity: round pens of
// radius 4, 16 and 54 pixels stored along rows of a 1024 x 768 canvas, crossing tile edges as strokes do.
#include <benchmark/benchmark.h>

#include "bench/bench_canvas.h"
#include "engine/autopaint/startup/brush_host.h"
#include "engine/core/engine_globals.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/pens/round_brush.h"
#include "engine/brush/store/store_procs.h"
#include "engine/brush/walk/store_contexts.h"
#include "engine/brush/walk/tile_workers.h"
#include "engine/methods/pixel/cover_methods.h"

namespace {

SInt32 CanvasSize(void* p, SInt16* rows, SInt16* columns) {
  *rows = static_cast<picture*>(p)->height;
  *columns = static_cast<picture*>(p)->width;
  return 0;
}

void BM_PenStore(benchmark::State& state) {
  bench::BenchCanvas canvas(768, 1024, 0x00FFFFFF, "store");
  if (canvas.c == nullptr) {
    state.SkipWithError("no canvas");
    return;
  }
  InitBrushEngine();
  glbFunc.fdcGetPictureSize = CanvasSize;
  allocate_store_contexts();
  main_drawing_picture = main_drawing_buffer = canvas::main_buffer = canvas.c;
  bdef = plain_round_brush(static_cast<float>(state.range(0)));
  if (build_brush(nullptr, nullptr) != 0) {
    state.SkipWithError("pen build failed");
    return;
  }
  pen_header* pen = pen_of(pen_entries()[0]->pens[0]);
  tileproc = regular_tile;
  vectorproc = pen_opacity;
  BrushStateRec s{};
  s.cur_color = 0x00306090;
  s.mask_mode = 1;
  set_brush_state_opacity(0x8000);
  s.opacity = BSR.opacity;
  s.opacity_x16447 = BSR.opacity_x16447;
  int i = 0;
  for (auto _ : state) {
    // Dabs 3 pixels apart along rows 7 pixels apart.
    const Point p{static_cast<SInt16>(60 + (i / 300) % 650), static_cast<SInt16>(60 + (i % 300) * 3)};
    pen_store(pen, p, nullptr, canvas.c, &s);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["pen_pixels"] = pen->nrows * pen->ncols;
  main_drawing_picture = nullptr;
  main_drawing_buffer = nullptr;
  canvas::main_buffer = nullptr;
  dispose_brush();
  dispose_store_contexts();
  bdef = BrushDefinition{};
}
BENCHMARK(BM_PenStore)->Arg(4)->Arg(16)->Arg(54);

}  // namespace
