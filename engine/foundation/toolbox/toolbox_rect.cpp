/*
 * Moves, combines and tests rectangles whose right and bottom edges are exclusive. Rect edges are
 * computed in int and narrowed back to 16 bits, while TKdRect adds through WrapAdd.
 */
#include "engine/foundation/toolbox/toolbox_rect.h"

#include "engine/foundation/toolbox/numeric_conversion.h"

void SetRect(Rect* r, short left, short top, short right, short bottom) {
  r->top = top;
  r->left = left;
  r->bottom = bottom;
  r->right = right;
}

void OffsetRect(Rect* r, short dh, short dv) {
  r->left = static_cast<SInt16>(r->left + dh);
  r->right = static_cast<SInt16>(r->right + dh);
  r->top = static_cast<SInt16>(r->top + dv);
  r->bottom = static_cast<SInt16>(r->bottom + dv);
}

// Insetting by more than half the width crosses the edges: 0 to 10 inset by 6 becomes 6 to 4,
// which counts as empty.
void InsetRect(Rect* r, short dh, short dv) {
  r->left = static_cast<SInt16>(r->left + dh);
  r->right = static_cast<SInt16>(r->right - dh);
  r->top = static_cast<SInt16>(r->top + dv);
  r->bottom = static_cast<SInt16>(r->bottom - dv);
}

bool SectRect(const Rect* a, const Rect* b, Rect* dst) {
  if (a->top < b->bottom && b->top < a->bottom && a->left < b->right && b->left < a->right) {
    Rect out;
    out.top = max(a->top, b->top);
    out.left = max(a->left, b->left);
    out.bottom = min(a->bottom, b->bottom);
    out.right = min(a->right, b->right);
    *dst = out;
    return true;
  }
  *dst = Rect{0, 0, 0, 0};
  return false;
}

// An all-zero rectangle still takes part: joined with one spanning 10 to 20 it gives 0 to 20.
void UnionRect(const Rect* a, const Rect* b, Rect* dst) {
  Rect out;
  out.top = min(a->top, b->top);
  out.left = min(a->left, b->left);
  out.bottom = max(a->bottom, b->bottom);
  out.right = max(a->right, b->right);
  *dst = out;
}

bool RectOutsideRect(Rect* a, Rect* b) {
  // The negation of SectRect's overlap test, so the two must change together.
  return !(b->left < a->right && a->left < b->right && b->top < a->bottom && a->top < b->bottom);
}

void TKdRect::Offset(SInt32 dx, SInt32 dy) {
  using toolbox_detail::WrapAdd;
  left = WrapAdd(left, dx);
  right = WrapAdd(right, dx);
  top = WrapAdd(top, dy);
  bottom = WrapAdd(bottom, dy);
}
