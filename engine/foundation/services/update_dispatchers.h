// Update dispatchers: engine code announces that a value shown in a user interface changed by naming its
// update id; the dispatcher walks the interface objects registered under that id. A host registers objects
// by filling update_table; the engine itself registers none, so every announcement walks an empty list.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

#include <set>

// A user-interface object of the host; the engine only holds pointers to it.
struct palette_obj;

struct update_entry {
  SInt16 count;    // registered objects
  Handle objects;  // master pointer to an array of `count` palette_obj*; null when none
};

inline constexpr int kUpdateTableSize = 492;  // ids 0 to 491

extern update_entry update_table[kUpdateTableSize];
// Ids whose short-value announcements are suppressed.
extern std::set<SInt16> gSuppressionSet;

// Empties every entry.
void init_update_table();

// Announce a change of the id's subject, or its new value. The trailing flag belongs to the objects'
// reaction; the dispatchers do not read it. Ids outside 0 to 491 are ignored.
void update_void_dispatcher(SInt16 id, bool flag);
void update_bool_dispatcher(SInt16 id, bool value, bool flag);
// Skipped while the id is suppressed.
void update_short_dispatcher(SInt16 id, SInt16 value, bool flag);
void update_fixed_dispatcher(SInt16 id, Fixed value, bool flag);

// Enables or disables every object of the id (enable_disable_palette_object on each).
void enable_disable_objects_in_updt_cat(bool enable, SInt16 id, bool flag);
// Enables or disables one object; nothing to do on this platform.
void enable_disable_palette_object(bool enable, palette_obj* object, bool flag);
// The drawing-rectangle object of an id: always null.
palette_obj* get_qdraw_rect_object(SInt16 id);
// Show the selected floater's or the selection's rectangle; nothing to do on this platform.
void update_floater_rect_info(Rect r, bool flag);
void update_selection_rect_info(Rect r, bool flag);

// Suppression is a set, not a counter: one resume undoes any number of suppressions of the id.
void suppress_updates(SInt16 id);
void resume_updates(SInt16 id);

// enable_disable_objects_in_updt_cat for ids 280 to 284.
void enable_disable_rake_controls(bool enable, bool flag);
// The same for ids 90, 76, 45, 46, 28, 20, 51, 346, 347, 27, 25, 26.
void enable_disable_wet_controls(bool enable, bool flag);
// The same for ids 5, 6, 8, 9.
void enable_disable_bristle_controls(bool enable, bool flag);
