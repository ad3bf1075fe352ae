// Points, sizes and rectangles of the view layer.
//
// One unit is one point, and a point is one pixel of the window (the 1024 x 768 point screen the layouts
// are made for maps 1:1 onto window pixels). y grows downwards, as on screen. Values are single-precision
// floats, as the layouts compute them; a rectangle with a negative width or height is taken as its
// standardised form (the same area with the origin moved) by every operation below.
//
// The null rectangle (`Rect::null()`, infinite origin) stands for "no rectangle": the answer of an
// intersection of disjoint rectangles, and the answer of a search that found nothing. It is empty, and it
// is the identity of unite().
#pragma once

#include <cmath>
#include <limits>

namespace platform::ui {

struct Point {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(Point const&) const = default;
};

struct Size {
  float width = 0.0f;
  float height = 0.0f;
  bool operator==(Size const&) const = default;
};

struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(float x, float y, float width, float height) : origin{x, y}, size{width, height} {}
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}
  bool operator==(Rect const&) const = default;

  static constexpr Rect null() {
    return Rect(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0.0f, 0.0f);
  }
  bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
  // Null, or no area (a width or height of 0).
  bool isEmpty() const { return isNull() || size.width == 0.0f || size.height == 0.0f; }

  float x() const { return origin.x; }
  float y() const { return origin.y; }
  float width() const { return size.width; }
  float height() const { return size.height; }
  float minX() const { return std::fmin(origin.x, origin.x + size.width); }
  float minY() const { return std::fmin(origin.y, origin.y + size.height); }
  float maxX() const { return std::fmax(origin.x, origin.x + size.width); }
  float maxY() const { return std::fmax(origin.y, origin.y + size.height); }
  float midX() const { return origin.x + size.width / 2.0f; }
  float midY() const { return origin.y + size.height / 2.0f; }

  // The same area with a non-negative width and height.
  Rect standardized() const;
  // Whether the point lies inside: left and top edges included, right and bottom edges excluded.
  bool contains(Point p) const;
  bool contains(Rect const& other) const;
  bool intersects(Rect const& other) const { return !intersection(other).isEmpty(); }
  // The common area, or null when the rectangles do not overlap (touching edges give an empty,
  // non-null rectangle).
  Rect intersection(Rect const& other) const;
  // The smallest rectangle holding both; a null operand is ignored.
  Rect unite(Rect const& other) const;
  Rect offsetBy(float dx, float dy) const;
  // Each edge moved inwards by dx (left, right) and dy (top, bottom); negative values grow the rectangle.
  Rect insetBy(float dx, float dy) const;
  // The smallest rectangle with whole-number edges that holds this one (null and empty stay as they are).
  Rect integral() const;
};

}  // namespace platform::ui
