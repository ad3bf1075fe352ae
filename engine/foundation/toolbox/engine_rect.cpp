/*
 * Clips a CRect in place and tests containment, separation and inversion by comparing edges.
 */
#include "engine/foundation/toolbox/engine_rect.h"

#include <algorithm>

void CRect::Intersect(const CRect& r) {
  left = std::max(left, r.left);
  top = std::max(top, r.top);
  right = std::min(right, r.right);
  bottom = std::min(bottom, r.bottom);
}

// Edges may coincide, so a rectangle is inside itself.
bool CRect::Inside(const CRect& r) const {
  return left >= r.left && right <= r.right && top >= r.top && bottom <= r.bottom;
}

bool CRect::Outside(const CRect& r) const {
  return !(r.left < right && r.top < bottom && left < r.right && top < r.bottom);
}

bool CRect::Null() const { return right < left || bottom < top; }
