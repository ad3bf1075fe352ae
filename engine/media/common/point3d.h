// Points and vectors in three dimensions, single precision, for the cone geometry of the spray brush and
// the airbrushes. Default construction leaves the components unset.
#pragma once

class CVector3D;

class CPoint3D {
 public:
  CPoint3D() = default;
  CPoint3D(float px, float py, float pz) : x(px), y(py), z(pz) {}

  // x*x' + y*y' + z*z', summed in that order in single precision.
  float Dot(const CVector3D& v) const;
  float Dot(const CPoint3D& p) const;
  CPoint3D& operator+=(const CVector3D& v);

  float x, y, z;
};

class CVector3D {
 public:
  CVector3D() = default;
  CVector3D(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

  float Dot(const CVector3D& v) const { return x * v.x + y * v.y + z * v.z; }
  // this x other = (y*z' - y'*z, z*x' - z'*x, x*y' - x'*y).
  CVector3D Cross(const CVector3D& v) const { return {y * v.z - v.y * z, z * v.x - v.z * x, x * v.y - v.x * y}; }
  CVector3D operator+(const CVector3D& v) const { return {x + v.x, y + v.y, z + v.z}; }
  CVector3D operator*(float s) const { return {x * s, y * s, z * s}; }
  CVector3D& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  // Scales the vector to unit length by fsqrtrecip of its squared length, only when that is above 0 (a
  // zero vector stays zero); returns the squared length.
  float Unitize();

  float x, y, z;
};

inline float CPoint3D::Dot(const CVector3D& v) const { return x * v.x + y * v.y + z * v.z; }
inline float CPoint3D::Dot(const CPoint3D& p) const { return x * p.x + y * p.y + z * p.z; }
inline CPoint3D& CPoint3D::operator+=(const CVector3D& v) {
  x += v.x;
  y += v.y;
  z += v.z;
  return *this;
}
