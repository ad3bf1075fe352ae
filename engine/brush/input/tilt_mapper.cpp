/*
 * Maps a tilt fraction through a precomputed S-curve, so a lookup normally costs only an index.
 * GetMappedTilt compares the transition values recorded by the last build with the current brush's
 * and rebuilds on a change; each build records the new pair, which ends the mismatch.
 */
#include "engine/brush/input/tilt_mapper.h"

#include <cmath>
#include <new>

#include "engine/brush/definition/brush_definition.h"

namespace {
constexpr double kInverseFlatTilt = 0.636537237;  // 1 / 1.571
constexpr double kE = 2.718281828459045;
constexpr double kRebuildTolerance = 0.00001;
}  // namespace

CTiltMapper g_TiltMapper;

CTiltMapper::CTiltMapper() : count(91), start(-1.0), finish(-1.0), table(nullptr) {
  table = new (std::nothrow) double[count];
  UpdateTiltLUT();
}

CTiltMapper::~CTiltMapper() {
  delete[] table;
  table = nullptr;
}

void CTiltMapper::UpdateTiltLUT() {
  if (table == nullptr) return;
  const double step = 1.0 / (count - 1);
  double x = 0.0;
  for (SInt32 i = 0; i < count; ++i) {
    table[i] = MapTiltToTransitionPoints(x);
    x += step;
  }
}

double CTiltMapper::MapTiltToTransitionPoints(double x) {
  start = bdef.transition_start;
  finish = bdef.transition_finish;
  double a = start * kInverseFlatTilt;
  double b = finish * kInverseFlatTilt;
  double d = b - a;
  // An empty or reversed transition is widened to 0.01; with d at zero the slope k would divide by
  // zero.
  if (d <= 0) {
    if (b > 0.01) {
      a = b - 0.01;
      d = b - a;
    } else if (a < 0.99) {
      b = a + 0.01;
      d = b - a;
    }
  }
  const double w = 0.2 * d;
  const double lo = a - w;
  const double hi = b + w;
  const double k = 10 / (hi - lo);
  // The exponent runs from 5 at lo to -5 at hi, so the curve climbs from about 0.007 to 0.993.
  const double sig = 1 / (1 + std::pow(kE, (lo - x) * k + 5));
  if (a < 0.2 && b > 0.8) {
    // Close to the ends of the range the curve is blended with a straight line: a = 0.1 gives the
    // curve weight 0.5, and a = 0 leaves only the line.
    const double f = x < a + 0.5 * d ? 5 * a : 5 * (1 - b);
    return f * sig + (1 - f) * x;
  }
  if (a < 0.2 && x < b) {
    const double f = 5 * a;
    return f * sig + (1 - f) * (0.97 / b) * x;
  }
  if (b > 0.8 && x > a) {
    const double f = 5 * (1 - b);
    const double q = 0.97 / (1 - a);
    return f * sig + (1 - f) * (q * x + 1 - q);
  }
  return sig;
}

double CTiltMapper::GetMappedTilt(double t) {
  // Clamped before the conversion, so a tilt far out of range or NaN cannot overflow the integer.
  double position = t * 90 + 0.5;
  if (!(position >= 0)) position = 0;
  if (position > 90) position = 90;
  // Truncating after the added 0.5 rounds to the nearest entry: t = 0.5 gives 45.5 and reads entry
  // 45.
  const int i = static_cast<int>(position);
  if (std::fabs(start - static_cast<double>(bdef.transition_start)) > kRebuildTolerance ||
      std::fabs(finish - static_cast<double>(bdef.transition_finish)) > kRebuildTolerance) {
    UpdateTiltLUT();
  }
  if (table == nullptr) return t;
  return table[i];
}

double GetMappedTiltHelper(double t) { return g_TiltMapper.GetMappedTilt(t); }
