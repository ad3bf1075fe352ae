// 16.16 arithmetic of the stroke code: products and quotients truncated toward zero and kept as 32-bit
// values, as the dab spacing, interpolation and animator amounts are specified.
#pragma once

#include "engine/foundation/types.h"

// a * b / 65536, exact in 64 bits, truncated toward zero, wrapped to 32 bits.
inline Fixed fixed_product(Fixed a, Fixed b) {
  return static_cast<Fixed>(static_cast<UInt32>(static_cast<UInt64>((static_cast<SInt64>(a) * b) / 65536)));
}

// a / b * 65536, truncated toward zero, wrapped to 32 bits; 0 when b is 0.
inline Fixed fixed_quotient(Fixed a, Fixed b) {
  if (b == 0) return 0;
  return static_cast<Fixed>(static_cast<UInt32>(static_cast<UInt64>(static_cast<SInt64>(a) * 65536 / b)));
}
