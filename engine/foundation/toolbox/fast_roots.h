// Square roots that avoid the library call, and a table-driven vector length.
#pragma once

#include "engine/foundation/types.h"

// Square root by a halved-exponent estimate, one Halley and two Newton steps; 0 below 1e-38.
// Meant for x up to the float range.
double sqrt_(double x);
// 1 / sqrt(x) after one Halley and one Newton step; callers pass half = 0.5 and three = 3.0. x > 0.
float fsqrtrecip(double x, float half, float three);
// Length of (dx, dy) as 16.16, from two tables built on first use; 0 when a table cannot be had.
SInt32 quick_length(SInt16 dx, SInt16 dy);
