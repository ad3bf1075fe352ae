// 16.16 fixed-point and 2.30 fraction arithmetic.
//
// Fixed: 0x10000 is 1.0; angles are Fixed radians. Fract: 0x40000000 is 1.0, range [-2, 2).
#pragma once

#include "engine/foundation/types.h"

inline constexpr Fixed kFixedOne = 0x10000;
inline constexpr Fract kFractOne = 0x40000000;
// Angles in Fixed radians, each the rounded product with 65536; 2*pi is eight times pi/4.
inline constexpr Fixed kFixedQuarterPi = 51472;
inline constexpr Fixed kFixedHalfPi = 102944;
inline constexpr Fixed kFixedPi = 205888;
inline constexpr Fixed kFixedTwoPi = 411776;

// numer / denom as Fixed, truncated toward zero. Equal arguments give 1.0 (0/0 included); a zero
// denominator and a quotient beyond the 32-bit range saturate to 0x7FFFFFFF or 0x80000001.
Fixed FixRatio(short numer, short denom);
// a * b / 2^30, rounded half away from zero; results beyond the 32-bit range saturate.
SInt32 FracMul(SInt32 a, SInt32 b);
// a / b * 2^30, rounded half away from zero; saturates when b is 0 or the quotient does not fit.
Fract FracDiv(SInt32 a, SInt32 b);
// Sine and cosine of a Fixed angle as a Fract, within about 2e-5.
Fract FracSin(Fixed angle);
Fract FracCos(Fixed angle);
// atan2(y, x) as a Fixed angle in (-pi, pi].
Fixed FixATan2(Fixed x, Fixed y);
// Natural logarithm; 0x80000000 for x <= 0. Results saturate at the 32-bit limits.
Fixed FixLog(Fixed x);
Fixed FixExp(Fixed x);
// base ** exponent; 0 for a raw base of 20 or less.
Fixed FixedPower(Fixed base, Fixed exponent);
// Length of (x, y); the short side is ignored when it is below 8 raw units.
Fixed FixedVectorLength(Fixed x, Fixed y);
