// The point types of the digital oil tool and its rounding helpers.
//
// `gCRPoint` is a plain 2-D float point; `CColorMixTabletPoint` extends it with the pen values of a stroke
// point (pressure 0..1, tilt in radians 0..pi/2, bearing in radians). Arithmetic on a tablet point acts on
// all five fields, so interpolating two stroke points interpolates their pen values too; `Length` is always
// the length of the x, y part.
#pragma once

#include <cmath>

#include "engine/foundation/types.h"

// Rounds half away from zero: (x + 0.5) truncated for x >= 0, (x - 0.5) truncated otherwise, in float.
// A value outside the 32-bit range saturates at its end and a NaN gives 0, so that no caller converts an
// unrepresentable float.
SInt32 TrueRoundReal(float x);
inline SInt32 RoundReal(float x) { return TrueRoundReal(x); }
// v when v <= hi in an unsigned comparison; otherwise 0 for a negative v and hi for a large one.
inline SInt32 Clamp(SInt32 v, UInt32 hi) {
  if (static_cast<UInt32>(v) <= hi) return v;
  return v < 0 ? 0 : static_cast<SInt32>(hi);
}
// a + b with 32-bit wrap-around, as the noise offsets add.
inline SInt32 WrapAdd(SInt32 a, SInt32 b) {
  return static_cast<SInt32>(static_cast<UInt32>(a) + static_cast<UInt32>(b));
}

struct gCRPoint {
  float x = 0.0f;
  float y = 0.0f;

  gCRPoint() = default;
  gCRPoint(float px, float py) : x(px), y(py) {}
  void Set(float px, float py) {
    x = px;
    y = py;
  }
  float X() const { return x; }
  float Y() const { return y; }
  // sqrt(x^2 + y^2), taken in double.
  float Length() const {
    return static_cast<float>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
  }

  // The Catmull-Rom point between p1 (t = 0) and p2 (t = 1).
  static gCRPoint Spline(const gCRPoint& p0, const gCRPoint& p1, const gCRPoint& p2, const gCRPoint& p3, float t);
};

inline gCRPoint operator+(const gCRPoint& a, const gCRPoint& b) { return {a.x + b.x, a.y + b.y}; }
inline gCRPoint operator-(const gCRPoint& a, const gCRPoint& b) { return {a.x - b.x, a.y - b.y}; }
inline gCRPoint operator*(const gCRPoint& a, float k) { return {a.x * k, a.y * k}; }
inline gCRPoint operator*(float k, const gCRPoint& a) { return {a.x * k, a.y * k}; }

struct CColorMixTabletPoint : gCRPoint {
  float pressure = 0.0f;
  float tilt = 0.0f;
  float bearing = 0.0f;

  CColorMixTabletPoint() = default;
  CColorMixTabletPoint(float px, float py, float p, float t, float b)
      : gCRPoint(px, py), pressure(p), tilt(t), bearing(b) {}
  // The pen values become 0.
  explicit CColorMixTabletPoint(const gCRPoint& p) : gCRPoint(p) {}
  // Only x and y change.
  CColorMixTabletPoint& operator=(const gCRPoint& p) {
    x = p.x;
    y = p.y;
    return *this;
  }

  CColorMixTabletPoint& operator+=(const CColorMixTabletPoint& o) {
    x += o.x;
    y += o.y;
    pressure += o.pressure;
    tilt += o.tilt;
    bearing += o.bearing;
    return *this;
  }
  CColorMixTabletPoint& operator-=(const CColorMixTabletPoint& o) {
    x -= o.x;
    y -= o.y;
    pressure -= o.pressure;
    tilt -= o.tilt;
    bearing -= o.bearing;
    return *this;
  }
  CColorMixTabletPoint& operator*=(float k) {
    x *= k;
    y *= k;
    pressure *= k;
    tilt *= k;
    bearing *= k;
    return *this;
  }
  CColorMixTabletPoint& operator/=(float k) {
    x /= k;
    y /= k;
    pressure /= k;
    tilt /= k;
    bearing /= k;
    return *this;
  }
  // All five fields compare exactly.
  bool operator==(const CColorMixTabletPoint& o) const {
    return x == o.x && y == o.y && pressure == o.pressure && tilt == o.tilt && bearing == o.bearing;
  }
};

inline CColorMixTabletPoint operator+(CColorMixTabletPoint a, const CColorMixTabletPoint& b) { return a += b; }
inline CColorMixTabletPoint operator-(CColorMixTabletPoint a, const CColorMixTabletPoint& b) { return a -= b; }
inline CColorMixTabletPoint operator*(CColorMixTabletPoint a, float k) { return a *= k; }
inline CColorMixTabletPoint operator*(float k, CColorMixTabletPoint a) { return a *= k; }
inline CColorMixTabletPoint operator/(CColorMixTabletPoint a, float k) { return a /= k; }

// exp(-(3.5 x)^2 / 2), computed in double and returned as float: the bell the oil tool fades its edges by.
inline float OilGauss(double x) {
  const double s = 3.5 * x;
  return static_cast<float>(std::exp(-(s * s) / 2.0));
}
