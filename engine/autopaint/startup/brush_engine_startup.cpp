/*
 * Starts and ends the brush engine and carries a change of the current colour through it. Start-up
 * is a chain in which a failed step returns false and the later steps do not run. Colour changes
 * enter at UpdateCurrentColor, which updates the current pair and the brush state, then calls
 * brush_color_change to reach the pen tables and brush classes through the host tables.
 */
#include "engine/autopaint/startup/brush_engine_startup.h"

#include "engine/autopaint/output/stroke_output.h"
#include "engine/brush/catalogue/variant_catalogue.h"
#include "engine/brush/classes/brush_base.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"
#include "engine/brush/pens/blue_noise_set.h"
#include "engine/brush/pens/bristles.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/walk/store_contexts.h"
#include "engine/brushes/brush_factory.h"
#include "engine/foundation/panels/bound_listeners.h"
#include "engine/foundation/panels/gradient_hooks.h"
#include "engine/media/deformable/deformable_weights.h"
#include "engine/methods/dispatch/method_dispatch.h"
#include "engine/methods/pixel/eraser_colorize_methods.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/readers/colour/color_squares.h"
#include "engine/readers/colour/colour_separation.h"
#include "engine/readers/colour/printable_color.h"

bool BrushEngine_brush_init(IRIP& raster) {
  rip = &raster;
  if (!init_bristles()) return false;
  if (!install_speckle_fpu()) return false;
  CBrushInit();
  forget_captured_dab_blocks();
  BrushDefinition& d = engine_bdef();
  d.version_number = 0;
  d.variant_name[0] = 0;
  d.dab_type = 0;
  d.dab_flags = 0;
  d.brush_source = 0;
  d.stroke_type = 0;
  d.pen_type = 0;
  d.behavior_flags = 0;
  d.pen_control_flags = 0;
  d.radius = 4.0f;
  d.min_radius_fraction = 1.0f;
  d.radius_log = 1.01f;
  d.thinness = 1.0f;
  // Takes no argument, so the definition's fields are filled in before it runs.
  set_pen_type();
  InitDeformableMediaWeights();
  allocate_store_contexts();
  return true;
}

void BrushEngine_brush_terminate() { dispose_store_contexts(); }

bool brush_init() {
  IRIP* raster = RIP_instance();
  // The null test comes first, so the dereference is reached only with a raster; the stroke buffer
  // waits for a successful engine start.
  if (raster == nullptr || !BrushEngine_brush_init(*raster)) return false;
  return init_stroke();
}

void brush_terminate() { BrushEngine_brush_terminate(); }

void brush_color_change() {
  const BrushDefinition& d = engine_bdef();
  if (d.pen_type == kPenMaskColorize || d.pen_type == kPenGrainColorize) build_mask_table();
  // The slot holds the address of the host's pointer, so each call reads its present value, which
  // may be null.
  CBrushGlobals* globals = *glbTinvolo.fBrushGlobals;
  if (globals != nullptr) {
    globals->color.Put(*glbTinvolo.fore_rgb_color);
    if (d.is_computed_brush() && globals->current_brush != nullptr) globals->current_brush->SetUp();
  }
  glbFunc.color_change_done();
}

void UpdateCurrentColor(UInt32 hsv, UInt32 rgb) {
  if (cur_hsv_color == nullptr || cur_rgb_color == nullptr) return;
  // An equal HSV leaves both words alone, even if rgb differs, yet the steps below still run with
  // the stored pair.
  if (*cur_hsv_color != hsv) {
    *cur_hsv_color = hsv;
    *cur_rgb_color = rgb;
  }
  // Before the brush engine has started there is no brush state to follow the colour.
  if (pBSR == nullptr) return;
  // The pair is told apart by address, not by colour: any pointer other than fore_hsv_color's
  // address takes the background branch.
  const bool foreground = cur_hsv_color == &fore_hsv_color;
  if (foreground) {
    set_brush_state_cur_color(*cur_rgb_color);
    printable_color_check(&BSR.cur_color);
  } else {
    set_brush_state_bkg_color(*cur_rgb_color);
    printable_color_check(&BSR.bkg_color);
  }
  color_squares_update(foreground, false);
  brush_color_change();
  color_squares_update(foreground, false);
  update_global_ramp();
}

namespace {

// The colour data sources reach the update through the bound listeners' hooks.
struct CurrentColourUpdateHook {
  // Runs during static initialisation, so the hook is installed without an explicit call.
  CurrentColourUpdateHook() { gBoundListenerHooks.UpdateCurrentColor = UpdateCurrentColor; }
} const install_current_colour_update;

}  // namespace
