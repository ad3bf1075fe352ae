/*
 * Has the host refresh its colour ramp, then reads the entry for a position.
 */
#include "engine/brush/classes/gradient_lookup.h"

#include <algorithm>
#include <cmath>

#include "engine/brush/host/host_tables.h"

UInt32 GradientLookup(double position) {
  if (glbFunc.test_update_ramp != nullptr) glbFunc.test_update_ramp();
  void* ramp = glbTinvolo.sample_ramp != nullptr ? *glbTinvolo.sample_ramp : nullptr;
  if (ramp == nullptr) return 0;
  const double scaled = std::floor(position * 65536.0 + 0.5);
  // Position 0.5 gives 32768 and entry 2048; 1.0 gives entry 4096.
  const SInt32 i = static_cast<SInt32>(std::clamp(scaled, 0.0, 65536.0));
  return static_cast<const UInt32*>(ramp)[i >> 4];
}
