/*
 * Records which pixels the quads of an oil stroke covered and finds where a new brush edge crosses
 * an earlier one. SetExtents sizes the row table, SetLineInfo fills it, and SetPoints adds the
 * edge and direction read by the crossing test and the history filter. SetPoints has to follow
 * SetExtents, which clears the edge points. The history owns heap copies, so a pointer obtained
 * from it lasts only until a later change deletes that quad.
 */
#include "engine/brushes/digital_oil/rendered_quads.h"

#include <algorithm>

void CRenderedQuad::SetExtents(SInt32 left, SInt32 right, SInt32 bottom, SInt32 top) {
  Reset();
  count_ = top - bottom;
  spans_.assign(static_cast<size_t>(std::max(count_, 0)), Scanline{});
  left_ = left;
  right_ = right;
  bottom_ = bottom;
  top_ = top;
}

void CRenderedQuad::SetLineInfo(UInt32 index, SInt32 y, SInt32 left, SInt32 right) {
  if (index == 0 || index >= static_cast<UInt32>(std::max(count_, 0))) return;
  spans_[index] = Scanline{y, left, right};
}

bool CRenderedQuad::IsRendered(SInt32 x, SInt32 y) const {
  const SInt64 i = static_cast<SInt64>(y) - bottom_;
  if (i <= 0 || i >= count_) return false;
  const Scanline& s = spans_[static_cast<size_t>(i)];
  // A row that was never filled in holds y = 0, so comparing y rejects it for other rows.
  return s.y == y && s.left <= x && x <= s.right;
}

void CRenderedQuad::SetPoints(const CColorMixTabletPoint& a, const CColorMixTabletPoint& b,
                              const CColorMixTabletPoint& d) {
  edge0_ = a;
  edge1_ = b;
  direction_ = d;
}

void CRenderedQuad::Reset() {
  left_ = right_ = bottom_ = top_ = count_ = 0;
  edge0_ = CColorMixTabletPoint();
  edge1_ = CColorMixTabletPoint();
  spans_.clear();
}

CColorMixTabletPoint CRenderedQuad::DabSelfIntersect(const CColorMixTabletPoint& p,
                                                     const CColorMixTabletPoint& q) const {
  const CColorMixTabletPoint none(kNoCrossing, kNoCrossing, 0, 0, 0);
  const float Ax = edge0_.x, Ay = edge0_.y, Bx = edge1_.x, By = edge1_.y;
  // The bounding boxes must overlap (inclusive).
  const float dxAB = Bx - Ax, dxPQ = p.x - q.x;
  if (std::min(p.x, q.x) > std::max(Ax, Bx) || std::max(p.x, q.x) < std::min(Ax, Bx)) return none;
  const float dyAB = By - Ay, dyPQ = p.y - q.y;
  if (std::min(p.y, q.y) > std::max(Ay, By) || std::max(p.y, q.y) < std::min(Ay, By)) return none;
  const float ax = Ax - p.x, ay = Ay - p.y;
  // num / den is the crossing's place along the stored edge. For edge (0, 0) to (10, 0), p (4, -5)
  // and q (4, 5), num is 40 and den 100, giving t = 0.4 and the point (4, 0). Ranges are tested
  // before dividing, so den may still be zero here.
  const float num = dyPQ * ax - dxPQ * ay;
  const float den = dyAB * dxPQ - dxAB * dyPQ;
  auto within = [den](float v) { return den > 0 ? (v >= 0 && v <= den) : (v >= den && v <= 0); };
  if (!within(num)) return none;
  const float num2 = dxAB * ay - dyAB * ax;
  if (!within(num2) || den == 0) return none;
  const float t = num / den;
  return CColorMixTabletPoint(Ax + t * dxAB, Ay + t * dyAB, 0, 0, 0);
}

bool CRenderedQuad::SelfIntersect(const CColorMixTabletPoint& p, const CColorMixTabletPoint& q,
                                  CColorMixTabletPoint& out) const {
  out = DabSelfIntersect(p, q);
  return out.x != kNoCrossing;
}

void CQuadArray::Push(const CRenderedQuad& quad) {
  // The oldest quad is deleted first because the shift below overwrites its pointer; an empty slot
  // is null, which delete accepts.
  delete quads_[kSize - 1];
  for (int i = kSize - 1; i > 0; --i) quads_[i] = quads_[i - 1];
  quads_[0] = new CRenderedQuad(quad);
}

void CQuadArray::FilterQuads() {
  if (quads_[0] == nullptr) return;
  const CColorMixTabletPoint d0 = quads_[0]->Direction();
  for (int i = 4; i < kSize && quads_[i] != nullptr; ++i) {
    if ((d0 + quads_[i]->Direction()).Length() < 1.42f) {
      for (int j = i; j < kSize && quads_[j] != nullptr; ++j) {
        delete quads_[j];
        quads_[j] = nullptr;
      }
      return;
    }
  }
}

void CQuadArray::Reset() {
  for (CRenderedQuad*& q : quads_) {
    delete q;
    q = nullptr;
  }
}
