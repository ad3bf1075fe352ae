// Deformable media: one spine solve (three joints, the size the bristle and bitmap drivers build) while
// the brush moves along a stroke and presses the spine into the canvas and lifts it again, and the blend
// of a bristle brush's tips from its five solved spines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brushes/bristle/bristle_set.h"
#include "engine/media/deformable/interpolated_spine_tips.h"
#include "engine/media/deformable/spine.h"

namespace {

constexpr double kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
constexpr double kSpineLength = 10;

// The brush position at stroke step i: moving along x, its height between 0.5 and 1.1 spine lengths, so
// the spine's tip is in the canvas for part of each cycle.
void BrushPosition(long i, double* offset) {
  offset[0] = 0.5 * static_cast<double>(i % 4096);
  offset[1] = 0;
  offset[2] = kSpineLength * (0.8 + 0.3 * std::sin(static_cast<double>(i) * 0.05));
  offset[3] = 1;
}

class SolveCounter : public CSpine {
 public:
  void ObjectiveFunction(double& f, double* c, const double* x) override {
    ++calls;
    CSpine::ObjectiveFunction(f, c, x);
  }
  long calls = 0;
};

// One optimising update per iteration, with a solve every update (period 0): the time is per solve.
void BM_SpineSolve(benchmark::State& state) {
  const auto type = static_cast<SInt32>(state.range(0));
  const BrushDefinition saved = engine_bdef();
  engine_bdef().radius = 10;
  engine_bdef().boost = 0.5f;
  SolveCounter spine;
  spine.Initialize(10 * 1.4142135623730951, 3, 2, 3, kSpineLength, 1, 1.2, 0.5, 0.5, type);
  spine.m_nOptimizePeriod = 0;
  long step = 0;
  double offset[4];
  for (auto _ : state) {
    BrushPosition(step++, offset);
    spine.Update(offset, kIdentity, true);
    benchmark::DoNotOptimize(spine.m_pJoints[2].m_dPos[2]);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["objective_calls_per_solve"] =
      benchmark::Counter(static_cast<double>(spine.calls) / static_cast<double>(state.iterations()));
  engine_bdef() = saved;
}
BENCHMARK(BM_SpineSolve)->Arg(kDabCamelHair)->Arg(kDabPaletteKnife)->Unit(benchmark::kMicrosecond);

// The tip set's per-step blend for a brush of 1,000 bristles.
void BM_TipBlend(benchmark::State& state) {
  const int bristleCount = static_cast<int>(state.range(0));
  const BrushDefinition saved = engine_bdef();
  engine_bdef().radius = 10;
  const double R = 10 * 1.4142135623730951, rho = 10;
  std::vector<CSpine> spines(5);
  const double corners[5][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}, {0, 0}};
  for (int k = 0; k < 5; ++k)
    spines[k].Initialize(R, corners[k][0] * rho, corners[k][1] * rho, 3, kSpineLength, 1, 1.2, 0.5, 0.5,
                         kDabCamelHair);
  std::vector<TBristlePoint> bristles(bristleCount);
  for (int j = 0; j < bristleCount; ++j) {
    const double a = j * 2.399963229728653, r = rho * std::sqrt((j + 0.5) / bristleCount);
    bristles[j].dx = static_cast<float>(r * std::cos(a));
    bristles[j].dy = static_cast<float>(r * std::sin(a));
  }
  CInterpolatedSpineTips tips;
  tips.Initialize(bristleCount, bristles.data(), R, kSpineLength, 0.5, 1, 0.5, 5, 3, spines.data(), kDabCamelHair,
                  1);
  const double offset[4] = {0, 0, 8, 1};
  for (CSpine& s : spines) s.Update(offset, kIdentity, false);
  for (auto _ : state) {
    tips.Update(5, spines.data(), 0.9);
    benchmark::DoNotOptimize(tips.m_pTips[0].m_pJoints[2].m_dPos[0]);
  }
  state.SetItemsProcessed(state.iterations() * bristleCount);
  engine_bdef() = saved;
}
BENCHMARK(BM_TipBlend)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
