// The liquid-ink metaball: a round blob with a flat core and a smooth falloff that ink brushes drop into a
// liquid-ink layer's planes.
//
// For a pixel at offset (dx, dy) from the centre, d2 = dx^2 + dy^2: outside when d2 > outer2; weight 1 in
// the core (d2 < inner2); between them t = (sqrt(d2) - inner) x inv_width and weight 1 - (3 - 2t) t^2,
// falling from 1 at the core's edge to 0 at the outer radius. Without a soft edge (outer not above inner,
// as with smoothness 0) everything from the core's edge on is outside.
#pragma once

#include <cmath>

#include "engine/foundation/toolbox/rounding.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

// The value truncated toward zero, minus 1 when that is above it (plus 1 below it for the ceiling).
inline SInt16 TrueFloor(float x) { return truefloor(x); }
inline SInt16 TrueCeiling(float x) { return trueceiling(x); }

struct metaball {
  // Set by the caller.
  float x = 0.0f, y = 0.0f;     // centre, layer pixels
  float radius = 0.0f;          // nominal radius r
  float smoothness = 0.0f;      // s: soft edge width as a fraction of r
  float volume = 0.0f;          // height added at the core by ink; the erase strength
  bool resist = false;          // negates the height change and the soften weight; no colour

  // Derived by liquid_ink_layer::Synchronize from the fields above and the layer's size.
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;  // centre -/+ outer
  float inner = 0.0f;           // r (1 - s), at least 0
  float outer = 0.0f;           // r (1 + s)
  float inner2 = 0.0f, outer2 = 0.0f;
  float inv_width = 0.0f;       // 1 / (outer - inner)
  Rect bounds{0, 0, 0, 0};      // pixel rectangle: floor of the top-left, ceiling of the bottom-right
  Rect clip{0, 0, 0, 0};        // (0, 0, layer height, layer width)

  // The weight of a pixel at squared distance d2 into w; false when the pixel is outside.
  bool Weight(float d2, float& w) const {
    if (d2 > outer2) return false;
    if (d2 < inner2) {
      w = 1.0f;
      return true;
    }
    if (!(outer > inner)) return false;
    const float t = (std::sqrt(d2) - inner) * inv_width;
    w = 1.0f - (3.0f - 2.0f * t) * t * t;
    return true;
  }
};

// The rectangle nothing was placed in: top and left 32767, bottom and right -32768.
inline constexpr Rect kEmptyInkRect{32767, 32767, -32768, -32768};
