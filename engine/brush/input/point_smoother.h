// Smoothing of one stroke parameter (the dab's tilt) over the last 25 values of a stroke.
#pragma once

#include "engine/foundation/types.h"

class PointSmoother {
 public:
  PointSmoother() { Clear(); }
  virtual ~PointSmoother() = default;

  // Forgets every value: the stroke end calls it, so one stroke never reaches the next.
  void Clear();
  // The first 25 values after a Clear come back unchanged; from the 26th on, the mean of the last 25
  // (x and the 24 before it), summed in double precision.
  double GetSmoothPointParam(double x);

  static constexpr int kHistory = 25;
  double history[kHistory];
  SInt32 count;
};

extern PointSmoother thePointSmoother;
