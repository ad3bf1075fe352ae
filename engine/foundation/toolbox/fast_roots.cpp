/*
 * Computes square roots and vector lengths without calling the library square root. Both root
 * functions start from an estimate made by bit manipulation and refine its reciprocal with
 * arithmetic alone. quick_length instead turns the side ratio into an angle and the angle into
 * 1/cos through two tables, which are allocated on first use and then kept in file-level pointers.
 */
#include "engine/foundation/toolbox/fast_roots.h"

#include <cstdlib>
#include <cstring>

#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/foundation/toolbox/toolbox_memory.h"

namespace {

// First estimate of sqrt(x): the exponent halved in the high word, the low word kept.
float HalvedExponentEstimate(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const uint32_t high = static_cast<uint32_t>(bits >> 32);
  const uint32_t low = static_cast<uint32_t>(bits);
  // The added constant restores the half of the exponent bias lost in the shift. For x = 4.0 the
  // high word 0x40100000 becomes 0x20080000 and then 0x40000000, which is 2.0; for x = 2.0 the
  // estimate is 1.5.
  const uint64_t est_bits = (static_cast<uint64_t>((high >> 1) + 0x1FF80000u) << 32) | low;
  double est;
  std::memcpy(&est, &est_bits, sizeof est);
  return static_cast<float>(est);
}

constexpr int kAngleEntries = 4097;    // tangent i / 4096 for i in 0..4096
constexpr int kInverseEntries = 8193;  // angles 0 .. 1/8 turn in 1/65536 turns

UInt16* gAngleTable = nullptr;
UInt16* gInverseCosTable = nullptr;

bool BuildAngleTable() {
  auto table = reinterpret_cast<UInt16*>(NewPtr(kAngleEntries * static_cast<SInt32>(sizeof(UInt16))));
  if (table == nullptr) return false;
  for (int i = 0; i < kAngleEntries; ++i) {
    // The slope 16 * i / 65536 equals i / 4096. The last entry is 1/8 turn, stored as 8192, which
    // is also the last index of the inverse cosine table.
    const double turns = FixATan2(kFixedOne, 16 * i) / static_cast<double>(kFixedTwoPi);
    table[i] = static_cast<UInt16>(toolbox_detail::TruncToInt32(turns * 65536.0));
  }
  gAngleTable = table;
  return true;
}

bool BuildInverseCosTable() {
  auto table = reinterpret_cast<UInt16*>(NewPtr(kInverseEntries * static_cast<SInt32>(sizeof(UInt16))));
  if (table == nullptr) return false;
  for (int j = 0; j < kInverseEntries; ++j) {
    const Fract c = FracCos((j * kFixedQuarterPi) >> 13);
    const double inverse = 1073741824.0 / static_cast<double>(c);
    // 1/cos runs from 1 to about 1.414 here, so the cast drops a whole part of exactly 1, which
    // quick_length adds back as 0x10000.
    table[j] = static_cast<UInt16>(toolbox_detail::TruncToInt32(inverse * 65536.0));  // fraction part
  }
  gInverseCosTable = table;
  return true;
}

}  // namespace

double sqrt_(double x) {
  if (x < 1e-38) return 0.0;
  const float a = static_cast<float>(x);
  const float s = HalvedExponentEstimate(x);
  const float s2 = s * s;
  const double da = a, ds = s, ds2 = s2;
  // The Halley step yields the reciprocal root, which the Newton steps refine without a division;
  // multiplying by x at the end gives the root.
  double r = (3.0 * ds2 + da) / (ds * (3.0 * da + ds2));
  r = (0.5 * r) * (3.0 - (x * r) * r);
  r = (0.5 * r) * (3.0 - (x * r) * r);
  return r * x;
}

float fsqrtrecip(double x, float half, float three) {
  const float a = static_cast<float>(x);
  const float s = HalvedExponentEstimate(x);
  const float s2 = s * s;
  const float r = (three * s2 + a) / ((three * a + s2) * s);
  const double dr = r;
  return static_cast<float>(static_cast<double>(half) * dr * (static_cast<double>(three) - x * dr * dr));
}

SInt32 quick_length(SInt16 dx, SInt16 dy) {
  if (gAngleTable == nullptr && !BuildAngleTable()) return 0;
  const SInt32 a = std::abs(static_cast<SInt32>(dx));
  const SInt32 b = std::abs(static_cast<SInt32>(dy));
  const SInt32 big = a > b ? a : b;
  const SInt32 small = a > b ? b : a;
  if (big == 0) return 0;
  // For (3, 4) the index is 3 * 4096 / 4 = 3072, and the length is 4 times about 1.25 in 16.16.
  const UInt16 angle = gAngleTable[(small * 4096) / big];
  if (gInverseCosTable == nullptr && !BuildInverseCosTable()) return 0;
  // Lengths of 32768 and more do not fit 16.16 in 32 bits: they saturate.
  const int64_t length = static_cast<int64_t>(big) * (static_cast<int64_t>(gInverseCosTable[angle]) + 0x10000);
  return length > INT32_MAX ? INT32_MAX : static_cast<SInt32>(length);
}
