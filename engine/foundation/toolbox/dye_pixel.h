// The dye word of the watercolour dye planes: three 10-bit amounts, the first in bits 20-29, the second
// in bits 10-19, the third in bits 0-9.
#pragma once

#include "engine/foundation/types.h"

struct dyePixel {
  UInt32 value = 0;

  // Stores the word as given.
  void Put(UInt32 word) { value = word; }
  // Packs the three amounts without limiting them (callers keep each in 0..1023).
  void Store(UInt32 a, UInt32 b, UInt32 c) { value = (a << 20) | (b << 10) | c; }
  // The three amounts: cyan, magenta, yellow.
  UInt32 GetCyan() const { return (value >> 20) & 1023; }
  UInt32 GetMagenta() const { return (value >> 10) & 1023; }
  UInt32 GetYellow() const { return value & 1023; }
};
