// The per-bristle wells of the bristle brushes.
#include <algorithm>

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/wells.h"
#include "engine/media/colour/colour_mixing.h"

namespace {

float animator(SInt8 source, UInt32 invert_bit, float weight, BrushTrackingState* state, SInt32 controller) {
  const BrushDefinition& d = engine_bdef();
  return static_cast<float>(get_animation_fraction(source, (d.behavior_flags & invert_bit) != 0, weight, 0, state,
                                                   controller)) *
         1.52587890625e-05f;
}

}  // namespace

CPixel CBrush::WellStrokeInitialize(BrushSavePnt* point, CPixel colour, bool clone, bool map_clone) {
  CPixel out;
  out.Put(well_init(point, colour.Get(), clone, map_clone));
  return out;
}

CPixel CBrush::WellPreprocess(CPixel pickup, CPixel well, float resat, BrushTrackingState* state) {
  if (resat == 1.0f) return pickup;
  const BrushDefinition& d = engine_bdef();
  const float w = std::clamp(resat * animator(d.resat_animator, 0x1000, d.direction_resaturation, state, 11), 0.0f, 1.0f);
  CPixel out;
  out.Put(mix_colors_float(well.Get(), pickup.Get(), w));
  return out;
}

CPixel CBrush::WellPostprocess(CPixel paint, CPixel canvas_colour, BrushTrackingState* state) {
  const BrushDefinition& d = engine_bdef();
  const float w = d.bleed * animator(d.bleed_animator, 0x2000, d.direction_bleed, state, 10);
  if (w == 0.0f) return paint;
  CPixel out;
  out.Put(mix_colors_float(paint.Get(), canvas_colour.Get(), w));
  return out;
}
