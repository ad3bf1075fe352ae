// The bristle spray brush (brush types 7, 12 and 17): a bristle brush whose bristles are thrown from a
// nozzle held above the canvas instead of being dragged over it. Every bristle is a ray inside a cone
// around the pen's axis, and its tip for the step is where the ray meets the canvas. Tilting the pen
// stretches the pattern away from the pen (the tilt is limited to a little above 45 degrees), the
// bearing turns it, and the radius and "spread" set the nozzle's height. The layout stores each offset
// as a fraction of the radius. Painting, wells, liquid ink and the stroke end are the bristle brush's.
//
// A cone that has no width or opens to 90 degrees or more ("spread" whose tangent is 0, negative or not
// finite), and any ray that does not come down to the canvas, places no tip for the step: the bristle
// keeps its previous tip, so its segment has no length and draws nothing.
#pragma once

#include "engine/brushes/bristle/bristle_brush.h"

class CSprayBrush : public CBristleBrush {
 public:
  // A new bristle spray object of the brush type (the caller owns it), or null when its pattern cannot be
  // allocated.
  static CBrush* Create(CBrushType type, CBrushGlobals* globals);
  using CBristleBrush::CBristleBrush;

  // Places every bristle tip for the step from the current state's position, tilt and bearing; with
  // `modifier` the pattern is thrown the other way (mirrored through the pen position).
  void ComputeBristles(BrushTrackingState* prev, BrushTrackingState* cur, bool modifier) override;
  // The bristle brush's first point, each bristle first taking the host's external start colour when the
  // host has one: its colour's low 24 bits and its amount scaled by the colour's top byte / 255.
  void PaintFirstPoint(BrushTrackingState* prev, BrushTrackingState* cur) override;
};

// Tilts at or above pi/4 (as a float) are placed as this tilt, a little above pi/4 (float bits
// 0x3F491668).
inline constexpr float kSprayTiltLimit = 0.78549814f;
