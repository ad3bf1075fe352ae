// The shared random buffer: a table of random values filled once per process.
#pragma once

#include "engine/foundation/types.h"

class RandomBuffer {
 public:
  // Fills the buffer with `count` values the first time; later calls do nothing.
  static void Init(int count);
  // The number of values held (0 before Init).
  static int Count();
};
