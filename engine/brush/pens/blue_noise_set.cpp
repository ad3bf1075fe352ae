/*
 * Converts the compiled-in fixed-point table to doubles and derives its spacing figures, resetting
 * the count and pointer first so a failed load leaves no points.
 */
#include "engine/brush/pens/blue_noise_set.h"

#include "engine/core/app_callbacks.h"

#include <cmath>

SInt16 npoints = 0;
SpeckleRecord* pointbuf = nullptr;
double avgmindist = 0;
double s_scale = 0;

namespace {

constexpr double kTwo32 = 4294967296.0;

}  // namespace

bool install_speckle_fpu() {
  npoints = 0;
  pointbuf = nullptr;
  const SInt16 count = static_cast<SInt16>(speckle_point_count & 0xFFFF);
  void* block = dozovAllocateMemoryFromApp && count > 0 ? dozovAllocateMemoryFromApp(count * 64) : nullptr;
  if (!block) return false;
  pointbuf = static_cast<SpeckleRecord*>(block);
  npoints = count;
  double sum = 0;
  for (SInt32 i = 0; i < npoints; ++i) {
    // Dividing by 2^32 maps the raw value 2147483648 to 0.5.
    pointbuf[i].x = speckle_points[i].x / kTwo32;
    pointbuf[i].y = speckle_points[i].y / kTwo32;
    sum += std::sqrt(speckle_points[i].d2 / kTwo32);
  }
  // npoints is at least 1 here, since a count of 0 or less returned earlier.
  avgmindist = sum / npoints;
  s_scale = std::sqrt(static_cast<double>(npoints));
  return true;
}
