/*
 * Runs each stroke step of a computed brush in a fixed order, calling the subclass's hooks and
 * feeding the deformable-media driver between them. SetUp, PaintVector and EndStroke each ask
 * use_deformable_brush afresh, so its answer has to hold from set-up to the end of the stroke, or
 * the media would be stepped without having been set up.
 */
#include "engine/brushes/bitmap/bitmap_brush.h"

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/wells.h"

CBitmapBrush::CBitmapBrush(CBrushType type, CBrushGlobals* globals) : CBrush(type, globals) {}

CBitmapBrush::~CBitmapBrush() { TerminateDeformableMedia(); }

void CBitmapBrush::SetUp() {
  DoSetUp();
  if (!use_deformable_brush()) return;
  const BrushDefinition& d = engine_bdef();
  InitializeDeformableMedia(d.dab_type, d.oil_profile, d.dm_fanness, d.dm_roundness, d.dm_profile, d.dm_length,
                            d.dm_rigidity, d.dm_friction, d.dm_height_min);
}

// The media steps of PaintVector and EndStroke pass through this virtual call, so an override
// changes them all together.
void CBitmapBrush::StepDeformableMedia(BrushTrackingState* state) { UpdateDeformableMedia(state, false); }

void CBitmapBrush::PaintVector(BrushTrackingState* prev, BrushTrackingState* cur, bool first, bool flag,
                               bool modifier) {
  CRect dirty;
  dirty.Nullify();
  ComputeBristles(prev, cur, modifier);
  const bool deformable = use_deformable_brush();
  if (first) {
    if (deformable) {
      StepDeformableMedia(cur);
      StepDeformableMedia(cur);
    }
    PaintFirstPoint(prev, cur);
  } else {
    if (deformable) StepDeformableMedia(cur);
    PaintNextPoint(prev, cur, flag, dirty);
  }
  Update(dirty, false);
}

void CBitmapBrush::EndStroke(CRect&) {
  if (!use_deformable_brush()) return;
  StepDeformableMedia(nullptr);
  StepDeformableMedia(nullptr);
}
