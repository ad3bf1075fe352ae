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
  UInt32 Get() const { return value; }
  // Packs the three amounts, each taken as unsigned and stored as 1023 when above 1023 (so a negative
  // amount becomes 1023).
  void StoreLimitHi(SInt32 c, SInt32 m, SInt32 y) { value = limit(c) << 20 | limit(m) << 10 | limit(y); }
  // Packs without limiting; callers keep the amounts in 0..1023.
  void StoreLimitLo(SInt32 c, SInt32 m, SInt32 y) {
    value = static_cast<UInt32>(c) << 20 | static_cast<UInt32>(m) << 10 | static_cast<UInt32>(y);
  }

 private:
  static UInt32 limit(SInt32 a) { return static_cast<UInt32>(a) > 1023u ? 1023u : static_cast<UInt32>(a); }
};
