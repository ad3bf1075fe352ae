/*
 * Extracts one packed sample from a row and optionally stretches it to a full byte.
 */
#include "engine/foundation/toolbox/packed_samples.h"

#include <cmath>

UInt8 getColor(const UInt8* row, SInt32 index, UInt8 bits, bool scale) {
  if (bits < 1 || bits > 8) return 0;
  const SInt32 per_byte = 8 / bits;
  const UInt8 byte = row[index / per_byte];
  // For 2-bit samples, index 5 is in byte 1 at position 1, giving a shift of 4.
  const int shift = 8 - bits * (index % per_byte) - bits;
  const UInt32 value = (static_cast<UInt32>(byte) >> shift) & (255u >> (8 - bits));
  if (!scale) return static_cast<UInt8>(value);
  const double max = static_cast<double>((1u << bits) - 1);
  return static_cast<UInt8>(std::floor(static_cast<double>(value) * 255.0 / max + 0.5));
}
