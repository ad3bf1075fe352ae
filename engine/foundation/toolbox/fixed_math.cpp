#include "engine/foundation/toolbox/fixed_math.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/foundation/toolbox/numeric_conversion.h"

namespace {

using toolbox_detail::TruncToInt32;

constexpr double kTwo30 = 1073741824.0;
constexpr double kTwoMinus30 = 1.0 / 1073741824.0;

// Rounds half away from zero, then truncates to 32 bits.
inline SInt32 RoundHalfAway(double p) { return TruncToInt32(p >= 0.0 ? p + 0.5 : p - 0.5); }

// |v| with the most negative value taken as the most positive one.
SInt32 AbsSaturated(SInt32 v) {
  if (v == INT32_MIN) return INT32_MAX;
  return v < 0 ? -v : v;
}

// a * b / 2^30 rounded half away from zero. The product is rounded once to double; the scalings
// by powers of two are exact, so this equals (a / 2^30) * (b / 2^30) * 2^30. Inlined into the
// series below, which the exported FracMul cannot be in a position-independent library.
inline SInt32 MulFract(SInt32 a, SInt32 b) {
  return RoundHalfAway(static_cast<double>(a) * static_cast<double>(b) * kTwoMinus30);
}

// a / b * 2^30 rounded half away from zero, saturating.
inline Fract DivFract(SInt32 a, SInt32 b) {
  if (b == 0) return a < 0 ? static_cast<Fract>(INT32_MIN) : static_cast<Fract>(0x7FFFFFFF);
  const int64_t abs_a = std::llabs(static_cast<int64_t>(a));
  const int64_t abs_b = std::llabs(static_cast<int64_t>(b));
  if ((abs_a >> 1) < abs_b) {
    const double q = (static_cast<double>(a) * kTwoMinus30) / (static_cast<double>(b) * kTwoMinus30) * kTwo30;
    return RoundHalfAway(q);
  }
  return (a ^ b) < 0 ? static_cast<Fract>(INT32_MIN) : static_cast<Fract>(0x7FFFFFFF);
}

// The clamps shared by the logarithm, exponential and power: v is the real result.
Fixed DoubleToFixedSaturated(double v) {
  if (v > 32767.9999847) return static_cast<Fixed>(0x7FFFFFFF);
  if (v < -32768.0) return static_cast<Fixed>(INT32_MIN);
  return TruncToInt32(v * 65536.0 + 0.5);
}

// Polynomial coefficients as Fracts, on x in [0, pi/4].
constexpr SInt32 kCos4 = -1364951, kCos2 = 44547129, kCos1 = -536776893;
constexpr SInt32 kSin4 = -209399, kSin2 = 8946434, kSin1 = -178956794;

Fract FracSinCos(Fixed angle, bool sine) {
  unsigned octant = sine ? 0 : 2;
  uint32_t a = static_cast<uint32_t>(angle);
  if (angle < 0) {
    if (sine) octant += 4;
    a = 0u - a;  // the magnitude, also for the most negative angle
  }
  const uint32_t q = a / static_cast<uint32_t>(kFixedQuarterPi);
  const uint32_t r = a % static_cast<uint32_t>(kFixedQuarterPi);
  octant = static_cast<uint16_t>(octant + q) & 7u;

  const bool cosine_series = (octant & 3u) == 1u || (octant & 3u) == 2u;
  const bool reflect = (octant & 3u) == 1u || (octant & 3u) == 3u;
  const SInt32 x = static_cast<SInt32>((reflect ? kFixedQuarterPi - r : r) << 14);
  const SInt32 x2 = MulFract(x, x);

  SInt32 e;
  if (cosine_series) {
    e = MulFract(kCos4, x2);
    e = MulFract(e + kCos2, x2);
    e = MulFract(e + kCos1, x2);
    e = e + kFractOne;
  } else {
    e = MulFract(kSin4, x2);
    e = MulFract(e + kSin2, x2);
    e = MulFract(e + kSin1, x2);
    e = MulFract(e + kFractOne, x);
  }
  return (octant & 4u) ? -e : e;
}

}  // namespace

Fixed FixRatio(short numer, short denom) {
  if (numer == denom) return kFixedOne;
  if (denom == 0) return numer < 0 ? static_cast<Fixed>(0x80000001) : static_cast<Fixed>(0x7FFFFFFF);
  // In 64 bits: -32768 / -1 would overflow a 32-bit division.
  const int64_t q = static_cast<int64_t>(numer) * 65536 / denom;
  if (q > INT32_MAX) return static_cast<Fixed>(0x7FFFFFFF);
  if (q < INT32_MIN) return static_cast<Fixed>(0x80000001);
  return static_cast<Fixed>(q);
}

SInt32 FracMul(SInt32 a, SInt32 b) { return MulFract(a, b); }

Fract FracDiv(SInt32 a, SInt32 b) { return DivFract(a, b); }

Fract FracSin(Fixed angle) { return FracSinCos(angle, true); }
Fract FracCos(Fixed angle) { return FracSinCos(angle, false); }

Fixed FixATan2(Fixed x, Fixed y) {
  if (x == 0) {
    if (y == 0) return 0;
    return y < 0 ? -kFixedHalfPi : kFixedHalfPi;
  }
  if (y == 0) return x < 0 ? kFixedPi : 0;

  const SInt32 ax = AbsSaturated(x);
  const SInt32 ay = AbsSaturated(y);
  const bool steep = ax <= ay;
  const Fract r = steep ? DivFract(ax, ay) : DivFract(ay, ax);

  const SInt32 r2 = MulFract(r, r);
  SInt32 p = MulFract(-12583336, r2);
  p = MulFract(p + 56529665, r2);
  p = MulFract(p - 125011984, r2);
  p = MulFract(p + 207812392, r2);
  p = MulFract(p - 357151043, r2);
  p = MulFract(p + 1073717360, r);

  Fixed g = (p >> 14) + ((p >> 13) & 1);
  if (steep) {
    g = x > 0 ? kFixedHalfPi - g : g + kFixedHalfPi;
  } else if (x < 0) {
    g = kFixedPi - g;
  }
  return y < 0 ? -g : g;
}

Fixed FixLog(Fixed x) {
  if (x <= 0) return static_cast<Fixed>(INT32_MIN);
  return DoubleToFixedSaturated(std::log(static_cast<double>(x) / 65536.0));
}

Fixed FixExp(Fixed x) { return DoubleToFixedSaturated(std::exp(static_cast<double>(x) / 65536.0)); }

Fixed FixedPower(Fixed base, Fixed exponent) {
  if (base <= 20) return 0;
  return DoubleToFixedSaturated(std::pow(static_cast<double>(base) / 65536.0, static_cast<double>(exponent) / 65536.0));
}

Fixed FixedVectorLength(Fixed x, Fixed y) {
  int64_t a = std::llabs(static_cast<int64_t>(x));
  int64_t b = std::llabs(static_cast<int64_t>(y));
  if (a > b) std::swap(a, b);
  if (a <= 7) return TruncToInt32(static_cast<double>(b));

  const SInt32 t = TruncToInt32(static_cast<double>(a) / static_cast<double>(b) * kTwo30);
  const SInt32 s = TruncToInt32(static_cast<double>(t) * static_cast<double>(t) * kTwoMinus30);
  const uint32_t u = static_cast<uint32_t>(s) + 0x40000000u;
  const SInt32 k = TruncToInt32(std::sqrt(static_cast<double>(u)) * 32768.0);
  return TruncToInt32(static_cast<double>(b) * static_cast<double>(k) * kTwoMinus30);
}
