// One packed pixel word: mask byte in bits 24-31, then red, green, blue.
#pragma once

#include "engine/foundation/types.h"

struct CPixel {
  UInt32 word = 0;

  UInt32 Get() const { return word; }
  void Put(UInt32 pixel) { word = pixel; }
};
