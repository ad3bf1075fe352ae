// Affine transforms: a 16.16 fixed-point map with a source offset, and a float map built from
// scale, shear, rotation, flip and offset parameters.
#pragma once

#include "engine/foundation/types.h"

struct CFixedPoint2 {
  Fixed x;
  Fixed y;
};

struct CFixedVector2 {
  Fixed x;
  Fixed y;
};

// x' = a*(x - sx) + c*(y - sy) + tx, y' = b*(x - sx) + d*(y - sy) + ty, all 16.16, every product
// truncated toward zero.
struct COffsetAffine2D {
  Fixed a = 0x10000;
  Fixed b = 0;
  Fixed c = 0;
  Fixed d = 0x10000;
  Fixed tx = 0;
  Fixed ty = 0;
  Fixed sx = 0;
  Fixed sy = 0;

  void Init(Fixed a, Fixed b, Fixed c, Fixed d, Fixed tx, Fixed ty, Fixed sx, Fixed sy);
  // Writes each value to its pointer; a null pointer skips that value.
  void Fetch(Fixed* a, Fixed* b, Fixed* c, Fixed* d, Fixed* tx, Fixed* ty, Fixed* sx, Fixed* sy) const;
  void Translate(const CFixedVector2& v);
  void TranslateSource(const CFixedVector2& v);
  void Transform(CFixedPoint2& p) const;
  // The matrix alone: no source offset, no translation.
  void VecTransform(CFixedVector2& v) const;
};

struct Vector2D {
  float x = 0.0f;
  float y = 0.0f;

  Vector2D() = default;
  Vector2D(float vx, float vy) : x(vx), y(vy) {}
  // x for 0, y otherwise.
  float& operator[](int i) { return i == 0 ? x : y; }
  const float& operator[](int i) const { return i == 0 ? x : y; }
};

struct DTMasterAffine2D {
  bool flip_x = false;
  bool flip_y = false;
  double x_scale = 1.0;
  double y_scale = 1.0;
  double shear = 0.0;
  double scale = 1.0;
  double angle = 0.0;  // radians
  double offset[2] = {0.0, 0.0};

  void Init(bool flipX, bool flipY, double xScale, double yScale, double shear, double scale, double angle,
            const double* offset);
};

// x' = m0*x + m2*y + m4, y' = m1*x + m3*y + m5, in float.
struct DTAffine2D {
  float m[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

  void Transform(Vector2D& v) const;
  void Master(const DTMasterAffine2D* p);
};
