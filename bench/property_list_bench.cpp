// Reading a store from its XML text: a root dictionary of 50,000 to 700,000 keys (the largest about 15 MB,
// near the 16 MiB read limit) and an array of as many items. The time per key stays the same as the keys
// grow: the complexity fit is linear (the report's "BigO" row), where a lookup of each key among the keys
// read before it would make it grow as their square.
//
// Then each kind of element a hostile store piles up, 1,000 / 100,000 / 1,000,000 of them, read and
// written (beyond the stores' own limits, to see the trend): keys of one dictionary, one-item arrays,
// one-pair dictionaries, entities in one text. The time per element (the "items_per_second" counter)
// stays flat.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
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

enum class Kind { kKeys, kSmallArrays, kSmallDictionaries, kEntities };

std::string ElementsText(Kind kind, int64_t count) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  switch (kind) {
    case Kind::kKeys:
      xml += "<dict>";
      for (int64_t i = 0; i < count; ++i) xml += "<key>" + KeyName(i) + "</key><true/>";
      xml += "</dict>";
      break;
    case Kind::kSmallArrays:
      xml += "<array>";
      for (int64_t i = 0; i < count; ++i) xml += "<array><true/></array>";
      xml += "</array>";
      break;
    case Kind::kSmallDictionaries:
      xml += "<array>";
      for (int64_t i = 0; i < count; ++i) xml += "<dict><key>k</key><true/></dict>";
      xml += "</array>";
      break;
    case Kind::kEntities:
      xml += "<string>";
      for (int64_t i = 0; i < count; ++i) xml += "&amp;";
      xml += "</string>";
      break;
  }
  return xml + "\n</plist>\n";
}

constexpr platform::plist::ReadLimits kNoLimits{std::numeric_limits<size_t>::max(), std::numeric_limits<size_t>::max()};

void ReadElements(benchmark::State& state, Kind kind) {
  const std::string xml = ElementsText(kind, state.range(0));
  for (auto _ : state) {
    platform::plist::Value value = platform::plist::FromXml(xml, kNoLimits);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}

void WriteElements(benchmark::State& state, Kind kind) {
  const platform::plist::Value value = platform::plist::FromXml(ElementsText(kind, state.range(0)), kNoLimits);
  for (auto _ : state) {
    std::string xml = platform::plist::ToXml(value);
    benchmark::DoNotOptimize(xml);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ReadKeys(benchmark::State& state) { ReadElements(state, Kind::kKeys); }
void BM_ReadSmallArrays(benchmark::State& state) { ReadElements(state, Kind::kSmallArrays); }
void BM_ReadSmallDictionaries(benchmark::State& state) { ReadElements(state, Kind::kSmallDictionaries); }
void BM_ReadEntities(benchmark::State& state) { ReadElements(state, Kind::kEntities); }
void BM_WriteKeys(benchmark::State& state) { WriteElements(state, Kind::kKeys); }
void BM_WriteSmallArrays(benchmark::State& state) { WriteElements(state, Kind::kSmallArrays); }
void BM_WriteSmallDictionaries(benchmark::State& state) { WriteElements(state, Kind::kSmallDictionaries); }
void BM_WriteEntities(benchmark::State& state) { WriteElements(state, Kind::kEntities); }

#define ELEMENT_COUNTS Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ReadKeys)->ELEMENT_COUNTS;
BENCHMARK(BM_ReadSmallArrays)->ELEMENT_COUNTS;
BENCHMARK(BM_ReadSmallDictionaries)->ELEMENT_COUNTS;
BENCHMARK(BM_ReadEntities)->ELEMENT_COUNTS;
BENCHMARK(BM_WriteKeys)->ELEMENT_COUNTS;
BENCHMARK(BM_WriteSmallArrays)->ELEMENT_COUNTS;
BENCHMARK(BM_WriteSmallDictionaries)->ELEMENT_COUNTS;
BENCHMARK(BM_WriteEntities)->ELEMENT_COUNTS;
#undef ELEMENT_COUNTS

}  // namespace
