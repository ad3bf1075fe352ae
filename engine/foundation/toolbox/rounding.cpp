#include "engine/foundation/toolbox/rounding.h"

#include <cstring>

#include "engine/foundation/toolbox/numeric_conversion.h"

using toolbox_detail::TruncToInt16;

SInt32 double2int(double x) {
  const double shifted = x + 6755399441055744.0;
  uint64_t bits;
  std::memcpy(&bits, &shifted, sizeof bits);
  return static_cast<SInt32>(static_cast<uint32_t>(bits));
}

SInt32 double2int(float x) { return double2int(static_cast<double>(x)); }

SInt16 myround(float x) {
  const double d = static_cast<double>(x);
  const float f = static_cast<float>(x < 0 ? d - 0.5 : d + 0.5);
  return TruncToInt16(f);
}

SInt16 trueround(float x) { return TruncToInt16(x < 0 ? x - 0.5f : x + 0.5f); }
SInt16 trueround(double x) { return TruncToInt16(x < 0 ? x - 0.5 : x + 0.5); }

// Inclusive bounds: for values above about 1e-16 the 1e-32 tolerance vanishes in rounding, and
// strict comparisons would then call equal values unequal.
bool Kd_Equal(double a, double b) { return b - 1e-32 <= a && a - 1e-32 <= b; }

SInt32 Clamp(SInt32 v, SInt32 lo, SInt32 hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
