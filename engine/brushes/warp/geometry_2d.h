// Float points and vectors of the warp renderer and the ribbons drawn through it (canvas pixels, or
// stroke coordinates for source points). Plain values without invariants.
#pragma once

#include <cmath>

struct CVector2D {
  float x = 0.0f;
  float y = 0.0f;

  CVector2D() = default;
  CVector2D(float vx, float vy) : x(vx), y(vy) {}

  CVector2D operator+(const CVector2D& v) const { return {x + v.x, y + v.y}; }
  CVector2D operator-(const CVector2D& v) const { return {x - v.x, y - v.y}; }
  CVector2D operator*(float f) const { return {x * f, y * f}; }
  CVector2D operator/(float f) const { return {x / f, y / f}; }
  float Dot(const CVector2D& v) const { return x * v.x + y * v.y; }
  // a.x b.y - b.x a.y.
  float Cross(const CVector2D& v) const { return x * v.y - v.x * y; }
  // The length, its square root taken in double precision.
  float Magnitude() const { return static_cast<float>(std::sqrt(static_cast<double>(Dot(*this)))); }
  // Divides by the length when the squared length is above 0; a zero vector stays as it is.
  void Unitize() {
    if (Dot(*this) > 0.0f) {
      const float m = Magnitude();
      x /= m;
      y /= m;
    }
  }
  // (x, y) -> (-y, x) and (x, y) -> (y, -x): the right and left normals on a y-down canvas.
  CVector2D Right90() const { return {-y, x}; }
  CVector2D Left90() const { return {y, -x}; }
};

struct CPoint2D {
  float x = 0.0f;
  float y = 0.0f;

  CPoint2D() = default;
  CPoint2D(float px, float py) : x(px), y(py) {}

  CPoint2D operator+(const CVector2D& v) const { return {x + v.x, y + v.y}; }
  CPoint2D operator-(const CVector2D& v) const { return {x - v.x, y - v.y}; }
  CVector2D operator-(const CPoint2D& p) const { return {x - p.x, y - p.y}; }
  CPoint2D& operator+=(const CVector2D& v) {
    x += v.x;
    y += v.y;
    return *this;
  }
  CPoint2D& operator-=(const CVector2D& v) {
    x -= v.x;
    y -= v.y;
    return *this;
  }
};
