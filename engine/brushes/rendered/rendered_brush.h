// The rendered brush (brush type 5, dab type "Rendered"): instead of stamping dabs it draws every stroke
// step as one segment of a continuous ribbon (a mapped stroke). The half-width and opacity of each end
// come from the definition's radius and opacity and their animators, the colour from the paint well:
// the pickup (the brush colour, or the clone source under the point with "clone-sample") resaturates
// the well, and the well bleeds toward the canvas colour under the point. A stroke paints colour,
// impasto depth or both; both passes draw the same geometry.
//
// The ribbon is drawn one step late: a stroke of one point paints nothing, one of two points paints its
// segment at EndStroke.
#pragma once

#include "engine/brushes/bitmap/bitmap_brush.h"
#include "engine/brushes/mapped/mapped_stroke.h"

class CRenderedBrush : public CBitmapBrush {
 public:
  // A new rendered brush object of the brush type; the caller owns it.
  static CBrush* Create(CBrushType type, CBrushGlobals* globals);
  CRenderedBrush(CBrushType type, CBrushGlobals* globals);
  // Deletes a stroke left over.
  ~CRenderedBrush() override;

  // Base and current colour: the foreground colour varied by the colour variability.
  void DoSetUp() override;
  // A new ribbon for the stroke, its colour the varied foreground colour; the stroke's opacity and grain
  // into the brush state.
  void SetUpStroke(picture* p, canvas* c, mask_entry* m) override;
  void ComputeBristles(BrushTrackingState*, BrushTrackingState*, bool) override {}
  // Loads the paint well at the first point and notes its half-width.
  void PaintFirstPoint(BrushTrackingState* prev, BrushTrackingState* cur) override;
  // One ribbon segment prev -> cur (the previous one is drawn); `changed` grows by what was drawn.
  void PaintNextPoint(BrushTrackingState* prev, BrushTrackingState* cur, bool flag, CRect& changed) override;
  // Draws the last segment and ends the ribbon; `changed` is what it drew.
  void EndStroke(CRect& changed) override;
  // The shared brush colour; SetColor does nothing.
  CPixel GetColor() override;
  void SetColor(CPixel) override {}

  CMappedStroke* stroke() const { return stroke_; }
  const CRect& changed() const { return changed_; }
  CPixel current_color() const { return current_color_; }
  CPixel well_color() const { return well_color_; }

 private:
  // The half-width at the state: radius x (min-radius-fraction + (1 - it) x the size animator).
  float HalfWidth(BrushTrackingState* state) const;

  float previous_half_width_ = 0.0f;
  CMappedStroke* stroke_ = nullptr;
  CRect changed_{};
  CPixel current_color_;
  CPixel base_color_;
  CPixel well_color_;
};

// The half width of a cloning ribbon's segment from `from` to `to` cut short of the photograph's contours:
// read across the segment's end at kContourReads even distances out to `half_width` on each side, the
// ribbon stops short of the first point whose photograph colour (the nearest pixel of a canvas source, else
// the pickup's read) lies more than kContourLevel from `paint` in some channel, found to within a pixel by
// halving (at least 1). Without a clone source, or for a point segment, `half_width`.
float contour_half_width(picture* drawing, canvas* buffer, CPoint2D from, CPoint2D to, float half_width, UInt32 paint);
