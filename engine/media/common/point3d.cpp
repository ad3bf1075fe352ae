/*
 * Scales a vector to unit length in place: (3, 0, 4) becomes about (0.6, 0, 0.8) and 25 is
 * returned.
 */
#include "engine/media/common/point3d.h"

#include "engine/foundation/toolbox/fast_roots.h"

float CVector3D::Unitize() {
  const float length2 = x * x + y * y + z * z;
  if (length2 > 0.0f) {
    const float k = fsqrtrecip(length2, 0.5f, 3.0f);
    x *= k;
    y *= k;
    z *= k;
  }
  return length2;
}
