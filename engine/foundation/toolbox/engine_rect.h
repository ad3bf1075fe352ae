// The long rectangle CRect of the brush classes and the float bounds CBounds2D.
#pragma once

#include "engine/foundation/toolbox/rounding.h"
#include "engine/foundation/types.h"

// Signed 32-bit rectangle; right and bottom are exclusive.
struct CRect {
  SInt32 left = 0;
  SInt32 top = 0;
  SInt32 right = 0;
  SInt32 bottom = 0;

  CRect() = default;
  // Note the argument order: top, left, bottom, right.
  CRect(SInt32 t, SInt32 l, SInt32 b, SInt32 r) : left(l), top(t), right(r), bottom(b) {}

  // The inverted rectangle, ready to accumulate a union with Add (inline: the bristle brushes start one
  // for every hair).
  void Nullify() {
    left = top = INT32_MAX;
    right = bottom = INT32_MIN;
  }
  // Inline: the warp renderer adds every triangle's rectangle.
  void Add(const CRect& r) {
    left = r.left < left ? r.left : left;
    top = r.top < top ? r.top : top;
    right = r.right > right ? r.right : right;
    bottom = r.bottom > bottom ? r.bottom : bottom;
  }
  // The result may be empty (right below left).
  void Intersect(const CRect& r);
  bool Inside(const CRect& r) const;
  // True unless the two overlap; touching rectangles are outside each other.
  bool Outside(const CRect& r) const;
  // True when right < left or bottom < top; a zero-width rectangle is not null.
  bool Null() const;

  bool operator==(const CRect&) const = default;
};

// Float bounds: minimum x, minimum y, maximum x, maximum y.
struct CBounds2D {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;

  CBounds2D() = default;
  CBounds2D(float minx, float miny, float maxx, float maxy) : min_x(minx), min_y(miny), max_x(maxx), max_y(maxy) {}

  // The inverted bounds (minima 1e37, maxima -1e37), ready to accumulate points with AddPoint.
  void Nullify() {
    min_x = min_y = 1e37f;
    max_x = max_y = -1e37f;
  }
  void AddPoint(float x, float y) {
    if (x < min_x) min_x = x;
    if (y < min_y) min_y = y;
    if (x > max_x) max_x = x;
    if (y > max_y) max_y = y;
  }
  // Floor of the minima and ceiling of the maxima, through 16-bit values (inline: the warp renderer takes
  // the bounds of every triangle).
  void ConvertToRect(CRect& r) const {
    r.left = truefloor(min_x);
    r.top = truefloor(min_y);
    r.right = trueceiling(max_x);
    r.bottom = trueceiling(max_y);
  }
};
