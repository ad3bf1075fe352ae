// Showing digital-watercolour wet paint: a row of wet pixels (wetness byte, red, green, blue; the
// word 0 is no paint) is added subtractively to a row of picture pixels, each wet pixel weighted
// by a fraction that depends on its wetness and on the brush's fringe exponent.
#pragma once

#include "engine/foundation/types.h"

namespace Renderer {

// The 256-entry wet fraction table for fringe exponent p (256 is full strength), rebuilt only when
// p differs from the exponent it was last built for. Before the first build the table is all 0.
const UInt16* updateWetfrac(float p);

// Adds wet paint to canvas pixels in place; each pixel keeps its mask byte.
void applyWetPaint(UInt32* pixels, const UInt32* wet, SInt32 count, float p);

// Adds wet paint to layer pixels in place: the pixel's coverage scales its own density and the
// wet paint counts as fully covering.
void applyWetPaintLayer(UInt32* pixels, const UInt32* wet, SInt32 count, float p);

}  // namespace Renderer
