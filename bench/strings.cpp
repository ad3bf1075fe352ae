// Engine strings: byte moves, fixed-buffer appends, UTF-8 hand-out, comparisons and conversions.
#include "engine/foundation/strings/kd_string.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Moves n bytes up by 40 and back again inside one block. The ranges overlap whenever n exceeds 40
// (by 24 bytes for 64, by 4056 for 4096), so each direction must copy from the end that does not
// overwrite unread source. The 64 spare bytes keep the upper range, which ends at n + 40, inside
// the block.
void BM_KdmemmoveOverlapping(benchmark::State& state) {
  const auto n = static_cast<UInt32>(state.range(0));
  std::vector<unsigned char> block(n + 64, 7);
  for (auto _ : state) {
    Kdmemmove(block.data() + 40, block.data(), n);  // backward, words
    Kdmemmove(block.data(), block.data() + 40, n);  // forward, words
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(n));
}
BENCHMARK(BM_KdmemmoveOverlapping)->Arg(64)->Arg(4096);

// The name is constructed inside the loop so that each iteration starts empty. The eight appends
// of eight characters make 64, well within 255.
void BM_FixedStringBuildName(benchmark::State& state) {
  TKdString15 part;
  part.FromCPtr("Variant ");
  for (auto _ : state) {
    TKdString255 name;
    for (int i = 0; i < 8; ++i) name += part;
    name += 0x54455854u;
    benchmark::DoNotOptimize(name.StrGet());
  }
}
BENCHMARK(BM_FixedStringBuildName);

void BM_UTF8GetUTF8(benchmark::State& state) {
  TKdStringUTF8 s;
  s.FromUTF8("/resources/Default.bundle/Brushes/Tinvolo Brushes/Acrylics/c_caf\xC3\xA9.xml");
  for (auto _ : state) benchmark::DoNotOptimize(s.GetUTF8());
}
BENCHMARK(BM_UTF8GetUTF8);

// Argument 0 compares plain ASCII names that differ only in the last letter, so a difference shows
// up only at the end. Argument 1 compares precomposed accents (U+00E9) with a letter plus
// combining mark (e, U+0301), which are canonically equal though their bytes and lengths differ.
void BM_UTF8Equality(benchmark::State& state) {
  TKdStringUTF8 a, b;
  a.FromUTF8(state.range(0) ? "Caf\xC3\xA9 au lait, cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" : "current-brush-variant-name");
  b.FromUTF8(state.range(0) ? "Cafe\xCC\x81 au lait, cre\xCC\x80me bru\xCC\x82le\xCC\x81" : "current-brush-variant-nama");
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_UTF8Equality)->Arg(0)->Arg(1);

// A letter followed by a run of combining marks of two classes (dot below 220, acute 230) in mixed
// order, compared with the same run in canonical order: the time grows with the run's length, linearly.
void BM_CanonicalEqualityLongMarkRun(benchmark::State& state) {
  std::string mixed = "a", ordered = "a", above;
  for (int64_t i = 0; i < state.range(0) / 2; ++i) {
    mixed += "\xCC\x81\xCC\xA3";  // U+0301 U+0323
    ordered += "\xCC\xA3";
    above += "\xCC\x81";
  }
  // Class 220 sorts before 230, so the acutes follow all the dots.
  ordered += above;
  TKdStringUTF8 a, b;
  a.FromUTF8(mixed.c_str());
  b.FromUTF8(ordered.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(a.IsEqualNotCaseSensitive(b));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CanonicalEqualityLongMarkRun)->Arg(8000)->Arg(80000);

// The text mixes ASCII, two-byte sequences and one four-byte sequence, which needs a surrogate
// pair where wchar_t is 16 bits.
void BM_UTF8ToWide(benchmark::State& state) {
  const std::string text = "autopainting-playing \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 preferences";
  for (auto _ : state) benchmark::DoNotOptimize(utf8_to_w(text));
}
BENCHMARK(BM_UTF8ToWide);

void BM_UTF8ReplacePlaceholders(benchmark::State& state) {
  TKdStringUTF8 find, with;
  find.FromUTF8("{number}");
  with.FromUTF8("12");
  for (auto _ : state) {
    // Rebuilt each time because the replacement changes the string, so building it is timed too.
    TKdStringUTF8 s;
    s.FromUTF8("Layer {number} of {number}, copy {number}");
    s.Replace(find, with, 0);
    benchmark::DoNotOptimize(s.Length());
  }
}
BENCHMARK(BM_UTF8ReplacePlaceholders);

}  // namespace
