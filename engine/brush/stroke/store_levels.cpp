/*
 * Places a chosen dab on a picture, and installs the modifiers that vary dabs beforehand. A dab's
 * position is split into a whole pixel and one of the pen's sub-pixel copies; the symmetry walk
 * then hands that pair to a per-copy procedure, which clips, stores and reports the damage. The
 * store procedures read their settings from the shared brush state pBSR, so it must be filled
 * before a dab is stored. The deformable brush is one global object that has to be initialised
 * before its updates take effect.
 */
#include "engine/brush/stroke/store_levels.h"

#include <cmath>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/store/dab_procs.h"
#include "engine/brush/stroke/colour_modifiers.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/stroke/wells.h"
#include "engine/brush/walk/tile_walk.h"
#include "engine/media/deformable/deformable_bitmap_brush.h"
#include "engine/methods/imagehose/structured_clone.h"
#include "engine/picture/model/picture_model.h"

const SInt16 aa_edge_shift[9] = {0, 0, 1, 0, 2, 0, 0, 0, 3};

namespace {

// The store context of the symmetry walk.
struct StoreWrapContext {
  SInt16 report;
  Handle* pens;
};

}  // namespace

void set_standard_store_level_procs() {
  const BrushDefinition& d = engine_bdef();
  locmodifyproc = d.jitter > 0.0f ? jitter_location : nullptr;
  ColorModifyProc proc = nullptr;
  switch (d.color_variability_type) {
    case kColorVariabilityHSV: proc = jitter_hsvcolor; break;
    case kColorVariabilityRGB: proc = jitter_rgbcolor; break;
    case kColorVariabilityGradient: proc = jitter_gradient; break;
    case kColorVariabilityColorSet: proc = jitter_color_set; break;
    default: break;
  }
  colormodifyproc = proc;
  standard_colormodifyproc = proc;
  // The activity question needs neither a state nor a colour, so it can be put before any dab
  // exists. An inactive procedure gives way here, yet standard_colormodifyproc still holds it.
  if (proc == nullptr || !proc(kColorModifyIsActive, nullptr, nullptr))
    colormodifyproc = d.graduation_animator != kAnimatorNone ? gradation_color : nullptr;
}

SInt32 longtrueround(double x) { return static_cast<SInt32>(std::floor(x + 0.5)); }

SInt16 aa_brush_coerce(SInt32* position, aa_pen* pen, Point* at, Handle** pens) {
  const SInt32 n = pen->nphases;
  const SInt16 shift = n >= 1 && n <= 8 ? aa_edge_shift[n] : 0;
  // With n = 4, x = 2.3 pixels becomes 9.2 and rounds to 9: pixel 9 >> 2 = 2, phase 9 & 3 = 1. At
  // x = -0.25 the result is -1, giving pixel -1 and phase 3, so the phase stays in range left of
  // the picture too.
  const SInt32 x = longtrueround(position[0] / 65536.0 * n);
  const SInt32 y = longtrueround(position[1] / 65536.0 * n);
  at->h = static_cast<SInt16>(x >> shift);
  at->v = static_cast<SInt16>(y >> shift);
  const SInt16 index = n == 1 ? 0 : static_cast<SInt16>((y & (n - 1)) * n + (x & (n - 1)));
  *pens = &pen->pens[index];
  return index;
}

bool normal_store(Handle* pens, Point at, SInt32* position, picture* target, Rect* rect) {
  pen_header* pen = pen_of(*pens);
  if (pen == nullptr || target == nullptr) return false;
  // The pen's origin lands on `at`, not its corner: with at.h = 10 and col_org = 3 the left edge
  // is 7.
  rect->top = static_cast<SInt16>(at.v - pen->row_org);
  rect->left = static_cast<SInt16>(at.h - pen->col_org);
  rect->bottom = static_cast<SInt16>(rect->top + pen->nrows);
  rect->right = static_cast<SInt16>(rect->left + pen->ncols);
  // Bottom and right are exclusive, so a pen whose right edge is 0 misses. This must precede the
  // clipping, which would turn a miss into an empty or inverted rectangle.
  if (!(rect->top < target->height && rect->bottom > 0 && rect->left < target->width && rect->right > 0)) return false;
  if (rect->top < 0) rect->top = 0;
  if (rect->left < 0) rect->left = 0;
  if (rect->bottom > target->height) rect->bottom = target->height;
  if (rect->right > target->width) rect->right = target->width;

  const SInt16 mask = engine_bdef().z_drawing_mask;
  const bool depth = impastovectorproc != nullptr && target->depth_db.valid() && (mask & kZMaskDrawDepth) != 0;
  // The mask can hold colour back just when depth is drawn; on a picture without a depth layer
  // colour is stored whatever the mask says.
  const bool colour = !depth || (mask & kZMaskDrawColor) != 0;
  pBSR->dab_position[0] = position[0];
  pBSR->dab_position[1] = position[1];
  if (colour) storeproc(pen, at, position, target, pBSR);
  if (depth && impastostoreproc != nullptr) impastostoreproc(pen, at, position, target, pBSR);
  return true;
}

bool sww_proc(picture* target, Point at, SInt32* position, void* context) {
  auto* c = static_cast<StoreWrapContext*>(context);
  Rect rect{};
  if (!normal_store(c->pens, at, position, target, &rect)) return false;
  glbFunc.output_point_update(&rect, c->report, false);
  return true;
}

void store_with_wrap(Handle* pens, SInt32* position, Point at, SInt16 flag) {
  StoreWrapContext context{flag, pens};
  // The lambda captures nothing, so the pens and the report flag reach sww_proc through the
  // context.
  enumerate_pattern_symmetries(*glbTinvolo.main_drawing_picture, at, position, &context,
                               [](picture* p, Point a, SInt32* pos, void* c) { sww_proc(p, a, pos, c); });
}

void ihs_proc(picture* target, SInt32* position, void* data) {
  auto* ih = static_cast<ih_data*>(data);
  Rect rect{};
  if (structured_clone_store(target, position, ih->rank1, ih->rank2, ih->rank3, ih->angle,
                             ih->scale, &rect, true, *ih->clone))
    glbFunc.output_point_update(&rect, 1, false);
}

bool UseDeformableBitmapBrush() {
  return firstpointproc == nullptr && nextpointproc == nullptr && endproc == nullptr &&
         !engine_bdef().is_computed_brush() && use_deformable_brush();
}

void InitializeDeformableBitmapBrush(BrushSavePnt* point) {
  const BrushDefinition& d = engine_bdef();
  // A brush left from an earlier stroke is released first, so two first points in a row do not
  // leak one.
  delete pDeformableBitmapBrush;
  pDeformableBitmapBrush = new CDeformableBitmapBrush();
  pDeformableBitmapBrush->InitializeDeformableMedia(d.dab_type, d.oil_profile, d.dm_fanness, d.dm_roundness,
                                                    d.dm_profile, d.dm_length, d.dm_rigidity, d.dm_friction,
                                                    d.dm_height_min);
  BrushTrackingState state{point, 0, 0, 0};
  pDeformableBitmapBrush->UpdateDeformableMedia(&state, true);
}

void UpdateDeformableBitmapBrush(BrushSavePnt* point) {
  if (point == nullptr || pDeformableBitmapBrush == nullptr) return;
  BrushTrackingState state{point, 0, 0, 0};
  pDeformableBitmapBrush->UpdateDeformableMedia(&state, false);
}

void TerminateDeformableBitmapBrush() {
  if (pDeformableBitmapBrush != nullptr) {
    pDeformableBitmapBrush->TerminateDeformableMedia();
    delete pDeformableBitmapBrush;
  }
  // With the pointer null again, a late update returns at once and a second termination does
  // nothing.
  pDeformableBitmapBrush = nullptr;
}
