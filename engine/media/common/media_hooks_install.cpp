/*
 * Fills the global table gMediaHooks, through which callers reach the wet paint and impasto code.
 * The wet paint hooks either take a DigitalWet directly or go through the picture's digital_wet
 * pointer, which the attach hook sets and the dispose hook clears. Repeating the call assigns the
 * same values again.
 */
#include "engine/media/common/media_hooks_install.h"

#include "engine/brush/globals/brush_globals.h"
#include "engine/core/media_hooks.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/media/impasto/emap.h"
#include "engine/media/impasto/impasto_renderer.h"
#include "engine/picture/model/picture_model.h"

void install_media_hooks() {
  gMediaHooks.apply_wet_paint = [](const DigitalWet* wet, UInt32* pixels, const UInt32* paint, SInt32 count,
                                   WetPaintRow row) {
    switch (row) {
      case WetPaintRow::kCanvas: wet->ApplyWetPaint(pixels, paint, count, global_wet_fringe); break;
      case WetPaintRow::kLayer: wet->ApplyWetPaintLayer(pixels, paint, count, global_wet_fringe); break;
      // The exponent is fixed at 0 here instead of global_wet_fringe; in updateWetfrac an exponent
      // of 0 makes every table entry 256, so wetness no longer weights the paint.
      case WetPaintRow::kMarker: wet->ApplyWetPaint(pixels, paint, count, 0); break;
    }
  };
  gMediaHooks.wet_all_dry = [](const DigitalWet* wet) { return wet->AllDry(); };
  gMediaHooks.wet_rect = [](DigitalWet* wet) -> const Rect* { return wet->GetWetRect(); };
  gMediaHooks.dry_wet_paint = [](picture* p) {
    if (p->digital_wet != nullptr) p->digital_wet->DryAll(p, global_wet_fringe);
  };
  gMediaHooks.attach_wet_paint = [](picture* p, SInt16 hook_id) { p->digital_wet = new DigitalWet(p, hook_id, false); };
  gMediaHooks.find_wet_rect = [](picture* p) {
    if (p->digital_wet != nullptr) p->digital_wet->SetWetRect(p);
  };
  gMediaHooks.dispose_wet_paint = [](picture* p) {
    // Deleting null does nothing, and clearing the pointer afterwards lets the dry and find hooks
    // skip this picture.
    delete p->digital_wet;
    p->digital_wet = nullptr;
  };
  gMediaHooks.apply_impasto = Renderer::apply_impasto;
  gMediaHooks.apply_impasto_alpha = Renderer::apply_impasto_alpha;
  gMediaHooks.dispose_lighting = [](CEmap* lighting) { delete lighting; };
}
