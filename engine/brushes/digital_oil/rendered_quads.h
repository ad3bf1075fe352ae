// The quads an oil stroke has painted, kept so that later quads do not paint the same pixels again.
//
// A `CRenderedQuad` records one quad's row extent and, per row, the span of columns it actually painted,
// with its new (leading) edge and the stroke direction at it. A `CQuadArray` keeps the 16 most recent
// quads of a stroke, newest first. The first row of a quad is never recorded nor reported as rendered.
#pragma once

#include <vector>

#include "engine/brushes/digital_oil/oil_points.h"
#include "engine/foundation/types.h"

// One painted row span: row y, columns left..right inclusive.
struct Scanline {
  SInt32 y = 0;
  SInt32 left = 0;
  SInt32 right = 0;
};

class CRenderedQuad {
 public:
  // The crossing answer of DabSelfIntersect when the segments do not cross.
  static constexpr float kNoCrossing = -10000000.0f;

  CRenderedQuad() = default;

  // Reset, then one zeroed span per row bottom..top - 1, and the four extents kept.
  void SetExtents(SInt32 left, SInt32 right, SInt32 bottom, SInt32 top);
  // Stores the span of entry `index` (row - bottom) when 0 < index < count; otherwise nothing.
  void SetLineInfo(UInt32 index, SInt32 y, SInt32 left, SInt32 right);
  // True when the row's entry (never the first) holds row y and left <= x <= right.
  bool IsRendered(SInt32 x, SInt32 y) const;
  void SetPoints(const CColorMixTabletPoint& a, const CColorMixTabletPoint& b, const CColorMixTabletPoint& d);
  CColorMixTabletPoint Direction() const { return direction_; }
  SInt32 Left() const { return left_; }
  SInt32 Right() const { return right_; }
  SInt32 Bottom() const { return bottom_; }
  SInt32 Top() const { return top_; }
  // Extents and count 0, both edge points zero, spans emptied; the direction is kept.
  void Reset();
  // Where the segment p -> q crosses the quad's edge edge0 -> edge1 (end points included); the point
  // (kNoCrossing, kNoCrossing) when it does not, or when the two are parallel. Pen values are 0.
  CColorMixTabletPoint DabSelfIntersect(const CColorMixTabletPoint& p, const CColorMixTabletPoint& q) const;
  // out = DabSelfIntersect(p, q); true when they cross.
  bool SelfIntersect(const CColorMixTabletPoint& p, const CColorMixTabletPoint& q, CColorMixTabletPoint& out) const;

 private:
  std::vector<Scanline> spans_;
  SInt32 left_ = 0;
  SInt32 right_ = 0;
  SInt32 bottom_ = 0;
  SInt32 top_ = 0;
  SInt32 count_ = 0;
  CColorMixTabletPoint edge0_;
  CColorMixTabletPoint edge1_;
  CColorMixTabletPoint direction_;
};

class CQuadArray {
 public:
  static constexpr int kSize = 16;

  CQuadArray() = default;
  ~CQuadArray() { Reset(); }
  CQuadArray(const CQuadArray&) = delete;
  CQuadArray& operator=(const CQuadArray&) = delete;

  // Drops the oldest when the history is full and stores a copy of the quad as entry 0.
  void Push(const CRenderedQuad& quad);
  // From entry 4 on, the first quad whose direction turned about 90 degrees or more away from entry 0's
  // is dropped together with every older one.
  void FilterQuads();
  // Deletes every quad.
  void Reset();
  // Entry i (0 the newest), or null past the end of the history.
  const CRenderedQuad* At(int i) const { return quads_[i]; }

 private:
  CRenderedQuad* quads_[kSize] = {};
};
