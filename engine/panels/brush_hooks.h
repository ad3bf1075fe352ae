// Plug-in brush hooks, with no plug-in brush ever loaded, and the test whether the current brush clones.
#pragma once

#include "engine/foundation/types.h"

class BrushDefinition;

// The record of a loaded plug-in brush; none exists in this system.
struct plugin_brush_record;

// The active plug-in brush: cleared by update_plugin_brushes, set by nothing.
extern plugin_brush_record* plugin_brush_pcp;

// The plug-in brush of the Pascal-string name: null, none is ever loaded.
plugin_brush_record* lookup_plugin_brush(const unsigned char* name);
void update_plugin_brushes();
// True only when a plug-in brush is active and the current brush's method code is above 99 or its
// stroke type is 10 or more.
bool plugin_brush_is_active();
bool plugin_brush_is_loaded(const unsigned char* name);
// Takes the brush type from the named plug-in brush: false, the definition unchanged.
bool set_brush_type(const unsigned char* name, BrushDefinition* definition);
void plugin_brush_variant_load(BrushDefinition* definition);
void install_plugins();

// Equal Pascal strings: the same length byte and the same bytes (letter case matters).
bool pcomp(const unsigned char* a, const unsigned char* b);

// True when a clone source exists and the current brush samples it: its clone-sample flag is set or its
// method code is 11, 12, 13 or 14.
bool now_cloning();

// The parameter block of a plug-in call.
struct AIPluginData {
  SInt16 values[6] = {0, 0, 0, 0, 0, 0};
};

// The message that would hand a packed plug-in brush to its plug-in.
struct PBrushUnpackMessage {
  PBrushUnpackMessage() : data() {}
  AIPluginData data;
};
