/*
 * Scales, rounds and range-checks a real number before the integer cast, so 1.5 gives 98304.
 */
#include "engine/media/colour/double_to_fixed.h"

#include <cmath>
#include <cstdint>

Fixed DoubleToFixed(double value) {
  const double scaled = std::round(value * 65536.0);
  // NaN fails both range tests below, and casting it to an integer is undefined.
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return static_cast<Fixed>(scaled);
}
