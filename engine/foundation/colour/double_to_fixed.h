// The media code's conversion of a real value to 16.16.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/foundation/types.h"

// value x 65536 rounded to nearest, ties to even, as the low 32 bits of the double value + 1.5 x 2^36:
// 1.0 gives 0x10000, -1.0 gives 0xFFFF0000, 0.5/65536 gives 0 while 1.5/65536 and 2.5/65536 give 2.
// Values of 32768 or more in size wrap as 16.16 does (the low 32 bits of the product); a float argument
// is converted to double first. NaN and infinities give 0.
// Inline: the rasterisers convert an opacity for every pixel.
inline Fixed DoubleToFixed(double value) {
  // Adding 1.5 x 2^36 puts the binary point of the sum 16 bits above the mantissa's last bit, so the
  // addition itself rounds x to 1/65536 (ties to even) and the low mantissa word holds x x 65536.
  if (!std::isfinite(value)) return 0;
  const double shifted = value + 103079215104.0;
  return static_cast<Fixed>(static_cast<UInt32>(std::bit_cast<std::uint64_t>(shifted) & 0xFFFFFFFFu));
}
