// Rounding with the engine's exact conventions, tolerant comparison and clamping.
//
// All rounding results are signed 16-bit except double2int's; they are meant for values inside
// the 16-bit range and wrap beyond it.
#pragma once

#include "engine/foundation/types.h"

// Nearest integer, ties to even, by the 1.5 * 2^52 addition trick; valid for |x| < 2^31.
SInt32 double2int(double x);
SInt32 double2int(float x);
// Half away from zero: the addition in double, narrowed to float, then truncated.
SInt16 myround(float x);
// Half away from zero, computed in the argument's own precision.
SInt16 trueround(float x);
SInt16 trueround(double x);
SInt16 truefloor(float x);
SInt16 truefloor(double x);
SInt16 trueceiling(float x);
SInt16 trueceiling(double x);

// Equal within 1e-32 (equal values always compare equal); false when either is not a number.
bool Kd_Equal(double a, double b);
// v limited to [lo, hi]; lo must not exceed hi.
SInt32 Clamp(SInt32 v, SInt32 lo, SInt32 hi);
