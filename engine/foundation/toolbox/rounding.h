// Rounding with the engine's exact conventions, tolerant comparison and clamping.
//
// All rounding results are signed 16-bit except double2int's; they are meant for values inside
// the 16-bit range and wrap beyond it.
#pragma once

#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/foundation/types.h"

// Nearest integer, ties to even, by the 1.5 * 2^52 addition trick; valid for |x| < 2^31.
SInt32 double2int(double x);
SInt32 double2int(float x);
// Half away from zero: the addition in double, narrowed to float, then truncated.
SInt16 myround(float x);
// Half away from zero, computed in the argument's own precision.
SInt16 trueround(float x);
SInt16 trueround(double x);
// Floor and ceiling (inline: the rasterisers call them for every triangle and row).
inline SInt16 truefloor(float x) {
  const SInt16 t = toolbox_detail::TruncToInt16(x);
  return static_cast<float>(t) > x ? static_cast<SInt16>(t - 1) : t;
}
inline SInt16 truefloor(double x) {
  const SInt16 t = toolbox_detail::TruncToInt16(x);
  return static_cast<double>(t) > x ? static_cast<SInt16>(t - 1) : t;
}
inline SInt16 trueceiling(float x) {
  const SInt16 t = toolbox_detail::TruncToInt16(x);
  return static_cast<float>(t) < x ? static_cast<SInt16>(t + 1) : t;
}
inline SInt16 trueceiling(double x) {
  const SInt16 t = toolbox_detail::TruncToInt16(x);
  return static_cast<double>(t) < x ? static_cast<SInt16>(t + 1) : t;
}

// Equal within 1e-32 (equal values always compare equal); false when either is not a number.
bool Kd_Equal(double a, double b);
// v limited to [lo, hi]; lo must not exceed hi.
SInt32 Clamp(SInt32 v, SInt32 lo, SInt32 hi);
