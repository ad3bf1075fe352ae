// The calls the picture layer makes up into the auto-painting: one table, filled by the auto-painting at
// engine start-up (install_auto_painting_hooks in engine/autopaint/auto_painting_hooks.h), so the upward
// calls stay visible in one place. An empty hook does nothing.
#pragma once

class AutoPaintingSettings;

struct PaintingHooks {
  // The current auto-painting style's settings are pushed again (a clone source was embedded).
  void (*update_to_current_style)() = nullptr;
  // A document's own auto-painting settings become current (activated) or take the current ones back.
  void (*load_settings)(const AutoPaintingSettings& settings) = nullptr;
  void (*save_settings)(AutoPaintingSettings& settings) = nullptr;
  // The auto-painting returns to its stopped state (the current document changed).
  void (*stop_painting)() = nullptr;
  // A pending underpainting effect is committed (before the current document changes or closes).
  void (*apply_underpainting)() = nullptr;
  // Frees a document's auto-painting settings.
  void (*dispose_settings)(AutoPaintingSettings* settings) = nullptr;
};

extern PaintingHooks gPaintingHooks;

inline void painting_hook_update_to_current_style() {
  if (gPaintingHooks.update_to_current_style) gPaintingHooks.update_to_current_style();
}
inline void painting_hook_stop_painting() {
  if (gPaintingHooks.stop_painting) gPaintingHooks.stop_painting();
}
inline void painting_hook_apply_underpainting() {
  if (gPaintingHooks.apply_underpainting) gPaintingHooks.apply_underpainting();
}
