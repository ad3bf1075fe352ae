/*
 * Liquid ink rendering that draws nothing and hands callers an all-zero rectangle.
 */
#include "engine/media/liquid_ink/liquid_ink_layer.h"

void liquid_ink_layer::PretouchTiles(TSpeckleDef const&, float) {}

void liquid_ink_layer::RenderLiquidInkVector(TVectorizationState*, BrushTrackingState*, TBristlePoint*, float, float,
                                             float, UInt32, Rect* out) {
  // A null out is allowed and skipped.
  if (out != nullptr) *out = Rect{0, 0, 0, 0};
}

// Overwrites dirty, so any area the caller had gathered is lost.
void liquid_ink_layer::RenderLiquidInk(float, float, float, UInt32, float, Rect& dirty) { dirty = Rect{0, 0, 0, 0}; }
