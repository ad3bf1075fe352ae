/*
 * Rectangle arithmetic done on edges (minX to maxY) rather than on origin and size, which is how
 * negative sizes come out right. Null operands are turned away first, since their infinite origin
 * would otherwise spread into the results.
 */
#include "platform/ui/geometry.h"

#include <algorithm>

namespace platform::ui {

Rect Rect::standardized() const {
  if (isNull()) return *this;
  return Rect(minX(), minY(), std::fabs(size.width), std::fabs(size.height));
}

bool Rect::contains(Point p) const {
  if (isEmpty()) return false;
  return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(Rect const& other) const {
  if (isNull() || other.isNull()) return false;
  // Shared edges count as inside here, unlike for points.
  return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
}

Rect Rect::intersection(Rect const& other) const {
  if (isNull() || other.isNull()) return null();
  const float left = std::max(minX(), other.minX());
  const float top = std::max(minY(), other.minY());
  const float right = std::min(maxX(), other.maxX());
  const float bottom = std::min(maxY(), other.maxY());
  // Strict comparisons keep touching rectangles: 0-10 and 10-20 give width 0 at 10, not null.
  if (right < left || bottom < top) return null();
  return Rect(left, top, right - left, bottom - top);
}

Rect Rect::unite(Rect const& other) const {
  if (isNull()) return other.standardized();
  if (other.isNull()) return standardized();
  const float left = std::min(minX(), other.minX());
  const float top = std::min(minY(), other.minY());
  return Rect(left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top);
}

Rect Rect::offsetBy(float dx, float dy) const {
  if (isNull()) return *this;
  return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

Rect Rect::insetBy(float dx, float dy) const {
  if (isNull()) return *this;
  Rect r = standardized();
  r.origin.x += dx;
  r.origin.y += dy;
  r.size.width -= 2.0f * dx;
  r.size.height -= 2.0f * dy;
  // Width 10 inset by 5 leaves an empty rectangle of width 0; by 6 it would be -2, so the result
  // is null.
  if (r.size.width < 0.0f || r.size.height < 0.0f) return null();
  return r;
}

Rect Rect::integral() const {
  if (isEmpty()) return *this;
  // Edges are rounded outwards, not the size: x 0.4 with width 1.2 spans 0 to 2, so width 2.
  const float left = std::floor(minX());
  const float top = std::floor(minY());
  return Rect(left, top, std::ceil(maxX()) - left, std::ceil(maxY()) - top);
}

}  // namespace platform::ui
