/*
 * Averages a parameter over a sliding window kept oldest first, once enough values have arrived to
 * fill it.
 */
#include "engine/brush/input/point_smoother.h"

PointSmoother thePointSmoother;

void PointSmoother::Clear() {
  count = 0;
  for (double& value : history) value = 0.0;
}

double PointSmoother::GetSmoothPointParam(double x) {
  if (count < kHistory) {
    history[count] = x;
    ++count;
    return x;
  }
  // Drops the oldest value to free the last place.
  for (int i = 0; i + 1 < kHistory; ++i) history[i] = history[i + 1];
  history[kHistory - 1] = x;
  double sum = x;
  for (int i = 0; i + 1 < kHistory; ++i) sum += history[i];
  return sum / kHistory;
}
