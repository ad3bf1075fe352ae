// The dye word of the watercolour dye planes: three 10-bit optical-density amounts (steps of 3/1024 of a
// decade: 0 no dye, 1023 nearly density 3), cyan in bits 20-29, magenta in bits 10-19, yellow in bits 0-9;
// bits 30-31 are 0.
#pragma once

#include "engine/foundation/types.h"

struct dyePixel {
  UInt32 value = 0;

  // Stores the word as given.
  void Put(UInt32 word) { value = word; }
  // Packs the three amounts without limiting them (callers keep each in 0..1023).
  void Store(UInt32 a, UInt32 b, UInt32 c) { value = (a << 20) | (b << 10) | c; }
  // Packs the three amounts, each taken as an unsigned 32-bit value and limited to 1023 (so a negative
  // amount is stored as 1023: callers that can undershoot clamp at 0 first).
  void StoreLimit(SInt32 c, SInt32 m, SInt32 y) { value = limit(c) << 20 | limit(m) << 10 | limit(y); }
  void StoreLimitHi(SInt32 c, SInt32 m, SInt32 y) { StoreLimit(c, m, y); }
  // Packs without limiting (callers keep each amount in 0..1023).
  void StoreLimitLo(SInt32 c, SInt32 m, SInt32 y) {
    value = static_cast<UInt32>(c) << 20 | static_cast<UInt32>(m) << 10 | static_cast<UInt32>(y);
  }
  UInt32 Get() const { return value; }
  // The three amounts: cyan, magenta, yellow.
  UInt32 GetCyan() const { return (value >> 20) & 1023; }
  UInt32 GetMagenta() const { return (value >> 10) & 1023; }
  UInt32 GetYellow() const { return value & 1023; }
 private:
  static UInt32 limit(SInt32 amount) {
    const UInt32 u = static_cast<UInt32>(amount);
    return u > 1023 ? 1023 : u;
  }
};
