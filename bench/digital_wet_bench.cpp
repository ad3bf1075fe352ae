// Digital watercolour: pixels per second of one post-diffusion pass over a wet area, and of the digital-wet
// and marker methods over 240-pixel spans.
#include "bench/bench_canvas.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/foundation/colour/mixing_tables.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/methods/pixel/wet_methods.h"
#include "engine/picture/database/row_access.h"

#include <random>
#include <vector>

namespace {

// One pass over a side x side square of unsettled wet paint in the middle of a 1024 x 768 canvas.
void post_diffusion_pass(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  bench::BenchCanvas bc(768, 1024, 0x00FFFFFF, "/bench/wet.jpg");
  canvas* c = bc.c;
  install_default_grain();
  c->digital_wet = new DigitalWet(c, 153, false);
  std::mt19937 rng(3);
  std::vector<UInt32> row(static_cast<size_t>(side));
  // Centres the square on the canvas: side 64 gives top 352 and left 480, side 256 gives top 256
  // and left 384.
  const int top = (768 - side) / 2, left = (1024 - side) / 2;
  std::vector<std::vector<UInt32>> start(static_cast<size_t>(side));
  for (auto& r : start) {
    r.resize(static_cast<size_t>(side));
    // The fixed seed gives the same paint in each run; the words share the top byte 0x41 and
    // differ in their low 24 bits.
    for (auto& w : r) w = 0x41000000u | (rng() & 0x00FFFFFF);
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Puts the same starting words back with the clock stopped. Without this, later iterations
    // would measure paint that earlier passes had already diffused.
    for (int y = 0; y < side; ++y)
      RIP_pb_put(c->wet_db, static_cast<SInt16>(top + y), static_cast<SInt16>(left), static_cast<SInt16>(side),
                 start[static_cast<size_t>(y)].data());
    Rect r{static_cast<SInt16>(top), static_cast<SInt16>(left), static_cast<SInt16>(top + side),
           static_cast<SInt16>(left + side)};
    state.ResumeTiming();
    c->digital_wet->wet_diffuse(c, c, &r, 1, true, false);
    benchmark::ClobberMemory();
  }
  dispose_grain();
  // Credits a pass with the square plus a 2-pixel margin on each side, so side 64 counts as 68 x
  // 68 = 4,624 pixels. kIsRate divides the total by the measured time, which leaves out the paused
  // refills.
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * (side + 4) * (side + 4) / 1e6,
                                                benchmark::Counter::kIsRate);
}

struct Method {
  const char* name;
  VectorProc proc;
};
// The benchmark argument indexes this table, so the DenseRange at the end of the file must stop at
// its last index, 3 for these four entries.
constexpr Method kMethods[] = {{"grain_digital_wet_subtractive", grain_digital_wet_subtractive},
                               {"digital_wet_remove_density", digital_wet_remove_density},
                               {"digital_wet_diffuse_subtractive", digital_wet_diffuse_subtractive},
                               {"grain_marker_opacity", grain_marker_opacity}};

void digital_wet_span(benchmark::State& state) {
  constexpr int kSpan = 240;
  const Method& method = kMethods[state.range(0)];
  std::mt19937 rng(5);
  std::vector<UInt32> words(kSpan), start(kSpan), pixels(kSpan, 0x00FFFFFF);
  std::vector<UInt8> dab(kSpan), grain(kSpan);
  for (int i = 0; i < kSpan; ++i) {
    // Mixes empty and painted input along the span: every fourth word is 0, and every tenth dab
    // value is 0 while the rest are 1 to 255. At i = 20 both are zero, at i = 10 only the dab is.
    start[i] = i % 4 == 0 ? 0 : 0x41000000u | (rng() & 0x00FFFFFF);
    dab[i] = i % 10 == 0 ? 0 : static_cast<UInt8>(rng() % 255 + 1);
    grain[i] = static_cast<UInt8>(rng());
  }
  BrushStateRec s;
  s.cur_color = 0x00C08040;
  s.opacity_clamped = 0xC000;
  s.opacity_x257 = 193;
  s.grain = 0x8000;
  s.grain_clamped = 0x8000;
  s.grain_x257 = 129;
  s.absorption_table = Renderer::getAbsorptionTable();
  s.density_table = Renderer::getDensityTable();
  VectorBrushMessage msg{};
  msg.mode = 1 | kVbmGrainSupplied | kVbmWetSupplied;
  msg.count = kSpan;
  msg.dab = dab.data();
  msg.grain = grain.data();
  msg.wet = pixels.data();
  msg.mask = pixels.data();
  msg.dst = words.data();
  for (auto _ : state) {
    // The vectors are the same size, so the copy reuses the storage and msg.dst stays valid;
    // resizing words here would leave it dangling. The copy is timed too.
    words = start;
    method.proc(&msg, &s);
    benchmark::DoNotOptimize(words.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(method.name);
  state.counters["Mpix/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSpan / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(post_diffusion_pass)->Arg(64)->Arg(256);
BENCHMARK(digital_wet_span)->DenseRange(0, 3, 1);
