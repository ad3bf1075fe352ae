// Reading a store from its XML text: a root dictionary of 50,000 to 700,000 keys (the largest about 15 MB,
// near the 16 MiB read limit) and an array of as many items. The time per key stays the same as the keys
// grow: the complexity fit is linear (the report's "BigO" row), where a lookup of each key among the keys
// read before it would make it grow as their square.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/services/property_list.h"

namespace {

// A key of four letters and digits for each number below 36^4.
std::string KeyName(int64_t number) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name;
  for (int place = 0; place < 4; ++place, number /= 36) name.push_back(kDigits[number % 36]);
  return name;
}

std::string StoreText(int64_t count, bool dictionary) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  xml += dictionary ? "<dict>" : "<array>";
  for (int64_t i = 0; i < count; ++i) {
    if (dictionary) xml += "<key>" + KeyName(i) + "</key><true/>";
    else xml += "<string>" + KeyName(i) + "</string>";
  }
  xml += dictionary ? "</dict>\n</plist>\n" : "</array>\n</plist>\n";
  return xml;
}

void ReadStore(benchmark::State& state, bool dictionary) {
  const std::string xml = StoreText(state.range(0), dictionary);
  for (auto _ : state) {
    platform::plist::Value value = platform::plist::FromXml(xml);
    benchmark::DoNotOptimize(value);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}

void BM_ReadStoreOfManyKeys(benchmark::State& state) { ReadStore(state, true); }
void BM_ReadStoreOfManyItems(benchmark::State& state) { ReadStore(state, false); }

BENCHMARK(BM_ReadStoreOfManyKeys)->Arg(50000)->Arg(200000)->Arg(700000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReadStoreOfManyItems)->Arg(50000)->Arg(200000)->Arg(700000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
