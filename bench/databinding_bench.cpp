// Data binding: value changes reaching their listeners, registry lookups and preference text forms.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/foundation/databinding/data_source.h"
#include "engine/foundation/databinding/data_source_registry.h"
#include "engine/foundation/prefs/pref_conversion.h"

namespace {

using namespace Ombrix::Tinvolo::DataBinding;

// Times three small paths one at a time: a changed value reaching its listeners, a lookup by name,
// and numbers turned to text and back, where each result feeds the next pass so no conversion can
// be dropped or repeated on the same input.
class Sink : public IDataListener {
 public:
  void onSourceChanged(const IDataSource* source) override { benchmark::DoNotOptimize(source); }
};

// One changed value told to n listeners (the brush-flag and colour sources have one to a few).
void BM_DataSourceSetValue(benchmark::State& state) {
  DataSource<SInt32> source(0);
  // Held by pointer so that a listener's address, handed to the source, stays put when the vector
  // grows.
  std::vector<std::unique_ptr<Sink>> sinks;
  for (int i = 0; i < state.range(0); ++i) {
    sinks.push_back(std::make_unique<Sink>());
    source.registerForChangeNotifications(sinks.back().get(), false);
  }
  SInt32 v = 0;
  // Counting up from the initial 0 makes every call a real change: 1, 2, 3.
  for (auto _ : state) source.setValue(++v);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataSourceSetValue)->Arg(0)->Arg(1)->Arg(4);

void BM_RegistryFind(benchmark::State& state) {
  DataSource<bool> source("bench-registry-flag", false, false);
  DataSourceRegistry* registry = DataSourceRegistry::instance();
  for (auto _ : state) benchmark::DoNotOptimize(registry->find("bench-registry-flag"));
}
BENCHMARK(BM_RegistryFind);

void BM_FloatTextRoundTrip(benchmark::State& state) {
  float v = 0.1f;
  for (auto _ : state) {
    v = ObxPref::FromString<float>(ObxPref::ToString(v)) + 0.001f;
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_FloatTextRoundTrip);

void BM_UnsignedTextRoundTrip(benchmark::State& state) {
  // Above 2147483647, so the text needs the full unsigned range; adding 1 past 4294967295 wraps to
  // 0.
  UInt32 v = 3000000000u;
  for (auto _ : state) {
    v = ObxPref::FromString<UInt32>(ObxPref::ToString(v)) + 1;
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_UnsignedTextRoundTrip);

}  // namespace
