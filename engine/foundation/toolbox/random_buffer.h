// The random ring: a table of floats drawn once from urand, handed out in turn. The watercolour
// simulation takes one value per neighbour it weighs, far cheaper than a generator call.
#pragma once

#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/types.h"

class RandomBuffer {
 public:
  // Fills the ring with `count` urand values (narrowed to float) the first time; later calls, and a count
  // below 1, do nothing.
  static void Init(int count);
  // The value at the current position, then one on. At the end the position returns to the start and that
  // first value is handed out without advancing, so it comes twice in a row at every wrap. 0 before Init.
  static float Next();
  // Re-seeds urand with `seed`, refills the ring with the same count and starts at index seed mod count
  // (made non-negative); eng_seed is `seed` afterwards. Nothing before Init.
  static void Reset(int seed);
  // The number of values held (0 before Init).
  static int Count();
  // Frees the ring (tests); the next Init fills it again.
  static void Dispose();

 private:
  static float* m_pBuffer;
  static float* m_pEnd;
  static float* m_pCurr;
};

// Re-seeds the watercolour random ring.
class WaterColorRandomBufferReseter : public IRandomInitializer {
 public:
  void Reset(int seed) override { RandomBuffer::Reset(seed); }
};
extern WaterColorRandomBufferReseter sWaterColorRandomBufferReseter;
