// Merged megapixels per second for one 1024-pixel row, per merge mode family.
#include "engine/foundation/colour/mixing_tables.h"
#include "engine/picture/compositing/merge_procs.h"
#include "engine/picture/compositing/raster_interface.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kRow = 1024;

struct Family {
  const char* name;
  SInt16 mode;
};

// One merge mode per family, in the order of the merge mode numbers.
constexpr Family kFamilies[] = {
    {"opacity", 0},      {"dye", 1},          {"colorize", 2},   {"rev", 3},
    {"mul", 4},          {"zb", 5},           {"psc", 6},        {"dissolve", 9},
    {"screen", 12},      {"overlay", 13},     {"soft_light", 14}, {"hard_light", 15},
    {"darken", 17},      {"lighten", 18},     {"difference", 19}, {"hue", 21},
    {"saturation", 22},  {"color", 23},       {"luminosity", 24}, {"gelcover", 25},
};

struct Rows {
  std::vector<UInt32> backdrop, layer;
  Rows() : backdrop(kRow), layer(kRow) {
    std::mt19937 rng(1);
    for (int i = 0; i < kRow; ++i) {
      backdrop[i] = rng() & 0x00FFFFFF;
      // A layer with soft edges: mostly covered, some partly and some not at all.
      const UInt32 r = rng() % 8;
      // The mask is the inverse of coverage: 0 covers fully and 255 not at all. Of the eight
      // values of r, 0 to 4 give full cover, 5 and 6 a random mask and 7 no cover, which leaves
      // the backdrop visible there.
      const UInt32 mask = r < 5 ? 0 : r < 7 ? (rng() & 0xFF) : 255;
      layer[i] = mask << 24 | (rng() & 0x00FFFFFF);
    }
  }
};

// Shared body of the three benchmarks. The state's argument picks the family, and opacity runs to
// 65535 for full, so 40000 is about 61%.
void merge_family(benchmark::State& state, UInt16 opacity, bool masked) {
  const Family& family = kFamilies[state.range(0)];
  Rows rows;
  // The combine procedure writes its result over rows.backdrop, so this untouched copy is what
  // each pass is restored from.
  const std::vector<UInt32> backdrop = rows.backdrop;
  RIP_SetAbsorbtionDensityTables(Renderer::getAbsorptionTable(), Renderer::getDensityTable());
  IRIP* rip = RIP_instance();
  // Setup comes before the loop because it passes the mode, opacity and masking that the procedure
  // fetched below has to serve; its cost is not timed.
  rip->float_combine_setup(opacity, false, family.mode, masked, false, false, false, false);
  for (auto _ : state) {
    // Returns to the same origin so that every pass merges the row at the same position.
    rip->SetCombineCoordinates(0, 0);
    rip->GetFloatCombineProc()(rows.backdrop.data(), rows.layer.data(), kRow);
    benchmark::DoNotOptimize(rows.backdrop.data());
    benchmark::ClobberMemory();
    // Keep the input the same from one pass to the next.
    std::copy(backdrop.begin(), backdrop.end(), rows.backdrop.begin());
  }
  state.SetLabel(family.name);
  // The time behind this rate includes the copy that restores the backdrop, not the merge alone.
  state.counters["Mpix/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRow / 1e6,
                         benchmark::Counter::kIsRate);
}

void BM_MergeRow_UnmaskFlat(benchmark::State& state) { merge_family(state, 40000, false); }
void BM_MergeRow_MaskFlat(benchmark::State& state) { merge_family(state, 40000, true); }
void BM_MergeRow_FullOpacityMaskFlat(benchmark::State& state) {
  merge_family(state, 65535, true);
}

// DenseRange includes its upper end, hence the - 1: 20 families give indices 0 to 19. Being
// derived from the array, it follows when a family is added.
constexpr int kLastFamily = static_cast<int>(sizeof(kFamilies) / sizeof(kFamilies[0])) - 1;

}  // namespace

BENCHMARK(BM_MergeRow_UnmaskFlat)->DenseRange(0, kLastFamily);
BENCHMARK(BM_MergeRow_MaskFlat)->DenseRange(0, kLastFamily);
BENCHMARK(BM_MergeRow_FullOpacityMaskFlat)->Arg(0);
