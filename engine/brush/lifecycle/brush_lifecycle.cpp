/*
 * Answers from the global bdef alone and changes nothing; the tests run in order, so pen_type
 * decides only for brushes neither image hose nor computed.
 */
#include "engine/brush/lifecycle/brush_lifecycle.h"

#include "engine/brush/definition/brush_definition.h"

bool brush_is_subtractive() {
  if (bdef.stroke_type == kStrokeImageHose) return false;
  if (bdef.is_computed_brush()) return bdef.dab_type == kDabRendered && bdef.brush_source == 5;
  switch (bdef.pen_type) {
    case 3: case 6: case 9: case 10: case 19: case 20: case 21: case 22: case 23: case 24:
    case 35: case 36: case 37: case 38: case 39:
      return true;
    default:
      return false;
  }
}
