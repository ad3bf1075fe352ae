// The 16-bit toolbox rectangle and point, their calls, and the 32-bit rectangle TKdRect.
#pragma once

#include "engine/foundation/types.h"

// Signed 16-bit rectangle; bottom and right are exclusive. Empty when bottom <= top or right <= left.
struct Rect {
  SInt16 top;
  SInt16 left;
  SInt16 bottom;
  SInt16 right;
};

// Signed 16-bit point: v is vertical (y), h horizontal (x).
struct Point {
  SInt16 v;
  SInt16 h;
};

void SetRect(Rect* r, short left, short top, short right, short bottom);
void OffsetRect(Rect* r, short dh, short dv);
// Negative insets grow the rectangle.
void InsetRect(Rect* r, short dh, short dv);
// True and dst = the intersection when a and b overlap, else false and dst all zero. dst may be a or b.
bool SectRect(const Rect* a, const Rect* b, Rect* dst);
// The bounding rectangle of both, emptiness not considered. dst may be a or b.
void UnionRect(const Rect* a, const Rect* b, Rect* dst);
// True when a and b do not overlap; rectangles that only touch are outside each other.
bool RectOutsideRect(Rect* a, Rect* b);

inline short min(short a, short b) { return a < b ? a : b; }
inline short max(short a, short b) { return a > b ? a : b; }

// Signed 32-bit rectangle: left, top, right, bottom.
struct TKdRect {
  SInt32 left;
  SInt32 top;
  SInt32 right;
  SInt32 bottom;

  TKdRect() = default;  // leaves the four values unset
  constexpr TKdRect(SInt32 l, SInt32 t, SInt32 r, SInt32 b) : left(l), top(t), right(r), bottom(b) {}

  void Offset(SInt32 dx, SInt32 dy);

  static const TKdRect kZero;
  static const TKdRect kEmpty;
  // Inverted: any union with it gives the other rectangle.
  static const TKdRect kInvalid;
  static const TKdRect kBiggest;
};

inline constexpr TKdRect TKdRect::kZero{0, 0, 0, 0};
inline constexpr TKdRect TKdRect::kEmpty{0, 0, 0, 0};
inline constexpr TKdRect TKdRect::kInvalid{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
inline constexpr TKdRect TKdRect::kBiggest{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
