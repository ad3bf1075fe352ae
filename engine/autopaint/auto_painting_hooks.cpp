/*
 * Connects the picture layer's hooks to the auto-painting and underpainting objects. Each object
 * is looked up when its hook runs, so installing the hooks does not itself make the auto-painting
 * object.
 */
#include "engine/autopaint/auto_painting_hooks.h"

#include "engine/autopaint/auto_painting.h"
#include "engine/autopaint/auto_painting_settings.h"
#include "engine/autopaint/underpainting.h"
#include "engine/core/painting_hooks.h"

void install_auto_painting_hooks() {
  gPaintingHooks.update_to_current_style = [] { AutoPainting::instance()->UpdateToCurrentAPStyle(); };
  gPaintingHooks.load_settings = [](const AutoPaintingSettings& s) { AutoPainting::instance()->SetSettings(s); };
  gPaintingHooks.save_settings = [](AutoPaintingSettings& s) { AutoPainting::instance()->GetSettings(s); };
  gPaintingHooks.stop_painting = [] { AutoPainting::instance()->set_stop_state(); };
  gPaintingHooks.apply_underpainting = [] { UnderpaintingBehavior::instance()->ApplyEffect(); };
  // Frees what CreateAutoPaintingSettings made with new; null does nothing.
  gPaintingHooks.dispose_settings = [](AutoPaintingSettings* s) { delete s; };
}
