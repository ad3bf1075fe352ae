// Pixels per second of the pixel methods over 240-pixel spans (a tile's width), on the canvas in mask
// modes 1 and 2 and on a transparency-encoded layer.
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/store/dab_procs.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/colour/mixing_tables.h"
#include "engine/methods/pixel/bandpass_methods.h"
#include "engine/methods/pixel/clone_methods.h"
#include "engine/methods/pixel/cover_methods.h"
#include "engine/methods/pixel/eraser_colorize_methods.h"
#include "engine/methods/pixel/subtractive_methods.h"
#include "engine/picture/model/picture_model.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kSpan = 240;

// The shared VectorProc signature lets one timing loop drive each method; the name only goes into
// the report label.
struct Method {
  const char* name;
  VectorProc proc;
};
// A row's position is the first benchmark argument, so inserting or reordering rows renumbers the
// reported runs; a new row at the end keeps the old numbers.
constexpr Method kMethods[] = {{"flat_overwrite", flat_overwrite},
                               {"pen_opacity", pen_opacity},
                               {"grain_flat_opacity", grain_flat_opacity},
                               {"grain_pen_opacity", grain_pen_opacity},
                               {"clone_flat_overwrite", clone_flat_overwrite},
                               {"clone_pen_opacity", clone_pen_opacity},
                               {"grain_clone_opacity", grain_clone_opacity},
                               {"pen_subtractive", pen_subtractive},
                               {"grain_pen_subtractive", grain_pen_subtractive},
                               {"grain_threshold_overwrite", grain_threshold_overwrite},
                               {"grain_threshold_subtractive", grain_threshold_subtractive},
                               {"grain_bandpass_opacity", grain_bandpass_opacity},
                               {"grain_clone_bandpass_opacity", grain_clone_bandpass_opacity},
                               {"grain_bandpass_subtractive", grain_bandpass_subtractive},
                               {"bandpass_subtractive", bandpass_subtractive},
                               {"pen_eraser", pen_eraser},
                               {"mask_colorize", mask_colorize},
                               {"grain_colorize", grain_colorize},
                               {"pen_remove_density", pen_remove_density},
                               {"pen_increase_density", pen_increase_density}};
constexpr int kMethodCount = static_cast<int>(sizeof(kMethods) / sizeof(kMethods[0]));

// Target 0: the canvas in mask mode 1; 1: the canvas in mask mode 2; 2: a transparency-encoded layer.
void method_span(benchmark::State& state) {
  const Method& method = kMethods[state.range(0)];
  const int target = static_cast<int>(state.range(1));
  // Has to come before brush_get_grain in the loop, and is paired with dispose_grain at the end.
  install_default_grain();
  // The fixed seed gives each method and target the same pixels, so their figures can be compared.
  std::mt19937 rng(1);
  std::vector<UInt32> pixels(kSpan), start(kSpan), source(kSpan);
  std::vector<UInt8> dab(kSpan);
  for (int i = 0; i < kSpan; ++i) {
    start[i] = (rng() & 0xFF) << 24 | (rng() & 0x00FFFFFF);
    source[i] = (rng() & 0xFF) << 24 | (rng() & 0x00FFFFFF);
    // A soft dab edge: most pixels covered, a tenth not at all.
    dab[i] = i % 10 == 0 ? 0 : static_cast<UInt8>(rng() % 255 + 1);
  }
  BrushStateRec s;
  s.cur_color = 0x00C08040;
  s.bkg_color = 0x00203040;
  s.paper_color = 0x00F8F4EC;
  // The scaled fields are worked out by hand and must change together with opacity. 0xC000 is 0.75
  // of 0x10000, and each is 0.75 of the number in its name, rounded: 16447 gives 12335, 516 gives
  // 387, 258 gives 194, 257 gives 193.
  s.opacity = 0xC000;
  s.opacity_x16447 = 12335;
  s.opacity_x516 = 387;
  s.opacity_x258 = 194;
  s.opacity_clamped = 0xC000;
  s.opacity_x257 = 193;
  // Same scheme at one half: 16447 gives 8224, 516 gives 258, 258 and 257 both give 129.
  s.grain = 0x8000;
  s.grain_x16447 = 8224;
  s.grain_x516 = 258;
  s.grain_x258 = 129;
  s.grain_clamped = 0x8000;
  s.grain_x257 = 129;
  s.absorption_table = Renderer::getAbsorptionTable();
  s.density_table = Renderer::getDensityTable();
  // The colours go into the shared BSR before build_mask_table runs, and the table is taken from
  // BSR after it.
  BSR.cur_color = s.cur_color;
  BSR.bkg_color = s.bkg_color;
  build_mask_table();
  s.colorize_table = BSR.colorize_table;
  // The clone methods obey the source selection: the division by 255 on every pixel.
  const UInt8 saved_flags = bdef.clone_flags;
  bdef.clone_flags = kCloneObeySourceSelection;
  s.into_layer = target == 2 ? 1 : 0;
  canvas c;
  picture layer;
  main_drawing_buffer = &c;
  main_drawing_picture = target == 2 ? &layer : static_cast<picture*>(&c);
  VectorBrushMessage msg{};
  // Target 2, the layer, also runs in mode 1; only target 1 uses mode 2.
  msg.mode = static_cast<UInt16>((target == 1 ? 2 : 1) | kVbmGrainSupplied | kVbmSrcSupplied);
  msg.src = source.data();
  msg.count = kSpan;
  msg.dab = dab.data();
  // Mask and destination are the same words, so a method works in place.
  msg.mask = pixels.data();
  msg.dst = pixels.data();
  for (auto _ : state) {
    // Undoes the previous pass, which would otherwise be painted over again. The sizes match, so
    // the copy keeps the buffer and the pointers in msg stay valid. The copy and the grain fetch
    // are part of the measured time.
    pixels = start;
    msg.grain = brush_get_grain(17, 5, kSpan);
    method.proc(&msg, &s);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  // Both globals point at locals of this function and must not outlive it.
  main_drawing_picture = nullptr;
  main_drawing_buffer = nullptr;
  bdef.clone_flags = saved_flags;
  dispose_grain();
  static const char* const kTargets[] = {"canvas", "canvas_masked", "layer"};
  state.SetLabel(std::string(method.name) + "/" + kTargets[target]);
  // One million passes make 240 Mpix; kIsRate divides that by the elapsed seconds.
  state.counters["Mpix/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSpan / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

// The dense range includes its end, hence the minus 1: 20 methods by 3 targets make 60 runs.
BENCHMARK(method_span)->ArgsProduct({benchmark::CreateDenseRange(0, kMethodCount - 1, 1), {0, 1, 2}});
