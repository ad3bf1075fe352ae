// The bitmap brush base: the computed brushes that paint quads or ribbons instead of bristle lines (the
// rendered brush and the digital oil tool). It fixes the order in which a stroke step reaches the
// subclass — bristle computation, first or next point, damage report — and couples the brush to the
// deformable-media driver of bitmap brushes, its second base.
//
// With deformable media in use (use_deformable_brush) every step first advances the media with the pen
// state: twice at the first point, once at every later point; EndStroke lets them settle with two steps
// without pen input. Otherwise the driver is never touched during a stroke.
#pragma once

#include "engine/brush/classes/brush_base.h"
#include "engine/media/deformable/deformable_bitmap_brush.h"

class CBitmapBrush : public CBrush, public CDeformableBitmapBrush {
 public:
  CBitmapBrush(CBrushType type, CBrushGlobals* globals);
  // Ends the deformable media, whether they were started or not.
  ~CBitmapBrush() override;

  // The subclass's DoSetUp, then, with deformable media in use, the media set up for the definition's
  // dab type, oil profile and seven shape values.
  void SetUp() override;
  // One stroke step: ComputeBristles, the media step(s), PaintFirstPoint (first) or PaintNextPoint,
  // then the step's damage reported through Update. The first point reports nothing (its rectangle is
  // still empty). `flag` is handed on to PaintNextPoint.
  void PaintVector(BrushTrackingState* prev, BrushTrackingState* cur, bool first, bool flag, bool modifier) override;
  // Two settling steps of the media when they are in use; `damage` is not touched. Subclasses call it at
  // the end of their own EndStroke.
  void EndStroke(CRect& damage) override;

 protected:
  // One media step with the pen state, or without pen input for a null state.
  virtual void StepDeformableMedia(BrushTrackingState* state);
};
