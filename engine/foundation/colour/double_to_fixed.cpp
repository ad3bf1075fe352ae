#include "engine/foundation/colour/double_to_fixed.h"

#include <bit>
#include <cmath>
#include <cstdint>

Fixed DoubleToFixed(double value) {
  // Adding 1.5 x 2^36 puts the binary point of the sum 16 bits above the mantissa's last bit, so the
  // addition itself rounds x to 1/65536 (ties to even) and the low mantissa word holds x x 65536.
  if (!std::isfinite(value)) return 0;
  const double shifted = value + 103079215104.0;
  return static_cast<Fixed>(static_cast<UInt32>(std::bit_cast<std::uint64_t>(shifted) & 0xFFFFFFFFu));
}
