/*
 * Gives fixed answers to the engine's plug-in brush calls, all resting on a lookup that finds
 * nothing, and tests Pascal strings for equality and the global brush bdef for cloning.
 */
#include "engine/panels/brush_hooks.h"

#include <cstring>

#include "engine/brush/definition/brush_definition.h"
#include "engine/picture/model/picture_model.h"

plugin_brush_record* plugin_brush_pcp = nullptr;

plugin_brush_record* lookup_plugin_brush(const unsigned char*) { return nullptr; }

void update_plugin_brushes() { plugin_brush_pcp = nullptr; }

bool plugin_brush_is_active() { return plugin_brush_pcp && (bdef.pen_type > 99 || bdef.stroke_type >= 10); }

bool plugin_brush_is_loaded(const unsigned char* name) { return lookup_plugin_brush(name) != nullptr; }

bool set_brush_type(const unsigned char*, BrushDefinition*) { return false; }

void plugin_brush_variant_load(BrushDefinition*) {}

void install_plugins() {}

bool pcomp(const unsigned char* a, const unsigned char* b) {
  if (a[0] != b[0]) return false;
  // The length bytes are equal here, so one count serves both strings; length 0 compares no bytes
  // and gives true.
  return std::memcmp(a + 1, b + 1, a[0]) == 0;
}

bool now_cloning() {
  if (!clone_source) return false;
  return bdef.clone_sample != 0 || (bdef.pen_type >= 11 && bdef.pen_type <= 14);
}
