// The canvas's list of floaters (layers, shapes, groups and text over the canvas): creating and naming
// floaters, walking and searching the list, and the current floater's settings (opacity, feather, line
// width, composite and depth methods, mask flags) published to the user interface.
#pragma once

#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class cruiser;
class cruiser_group;
class canvas;
class layer;
class picture;
struct palette_obj;

// A walk procedure: called as proc(group, node, index, level, parameter); nonzero continues the walk, 0
// stops it.
using flo_traverse_proc = SInt16 (*)(cruiser_group* group, cruiser* node, SInt32 index, SInt16 level,
                                     void* parameter);
// A per-floater procedure of the for_all walkers.
using flo_item_proc = void (*)(cruiser* item);

// The indexed string (list, index) of a pixel layer's base name, with a number placeholder.
inline constexpr SInt16 kLayerNameList = 1;
inline constexpr SInt16 kLayerName = 239;

// Traversal state: nodes visited, whether a walk was stopped, the group it stopped in and the top-level
// container that held the node where it stopped.
extern SInt32 flt_index;
extern UInt8 flt_aborted;
extern cruiser_group* flt_containing_pic;
extern cruiser* flt_outermost_pic;
// Search results.
extern cruiser* find_layer_result;
extern cruiser* ocg_pic;
extern UInt8 sel_virgin;
extern Rect sel_rect;
extern SInt16 sel_number;
extern cruiser* sel_first_pic;

// Current-floater settings (the opacity is floater_opacity, the floater-opacity data source).
extern SInt32 floater_feather;
extern SInt32 old_feather;
extern SInt32 local_lineWidth;
// While set, flo_reset does nothing.
extern UInt8 dont_flo_reset;

// Naming state: the text before and after the number in a base name, and the largest number found.
extern TKdStringUTF8 pre_num_str;
extern TKdStringUTF8 post_num_str;
extern SInt32 largest_name_index;

// A new floater over the canvas rectangle (left, top, width, height) filled with `fill`: a picture layer,
// or with `own_plane` a watercolour layer with its own second plane composited as dye. Placed last in the
// canvas's list, or with `near_current` after the current floater (first when nothing floats). Null when
// the picture or its plane cannot be made.
layer* create_floater(canvas* c, int left, int top, int width, int height, bool own_plane, bool near_current,
                      UInt32 fill, bool select, bool unused, bool name_it);
// Names a pixel, watercolour or liquid-ink layer of a canvas with the next free number of its base name.
void name_this_layer(cruiser* item, canvas* c);
// The base name with its number placeholder "%d" replaced by one more than the largest number any node of
// the group carries under that base (1 in an empty group or without one). With a group, a base without
// the placeholder leaves the name unchanged; without a group the name is the base.
void set_cruiser_name_to_highest_number(cruiser_group* group, const TKdStringUTF8& base, TKdStringUTF8& name);

void flo_list_traverse_init();
// Walks the group's list depth first, setting each node's level; open groups and picture layers are
// entered, closed groups counted but not entered.
void flo_list_traverse(cruiser_group* group, flo_traverse_proc proc, SInt16 level, void* parameter);
SInt32 flo_list_traverse_term();
cruiser* flo_list_traverse_outermost_pic();

// Kind 2 (with no parameter): the first shape in walk order; other kinds find nothing.
cruiser* find_layer(canvas* c, SInt16 kind, void* parameter);
// The top-level container of the main canvas that holds the node; null at the top level or not found.
cruiser* outermost_enclosing_group(cruiser* item);
// The innermost container in the group's tree around the sought node (the group itself at its top).
cruiser* find_tightest_enclosing_group(cruiser_group* group, cruiser* sought);
// The selected nodes of the main canvas: their number, the first and the union of their bounds; false when
// none is selected.
bool floating_picture_selection(Rect* rect, SInt16* count, cruiser** first);
// The nodes of the picture's tree (closed groups not entered); 0 for none.
SInt16 number_of_floating_pictures(picture* p);

void for_all_floaters_including_group(cruiser_group* group, flo_item_proc proc);
void for_all_floaters(flo_item_proc proc);
void for_all_selected_floaters(flo_item_proc proc);
void for_all_selected_shapes(flo_item_proc proc);

// Rewrites the current floater's settings from the active canvas's current floater and publishes them;
// with `rebuild` the floater list is rebuilt too.
void flo_reset(bool rebuild);
void flo_deselect(canvas* c);
void delete_empty_text_floater(canvas* c);
void init_flo_list();
void redo_flo_list();

void set_floater_opacity(SInt32 opacity);
void set_floater_feather(SInt32 feather);
void set_shape_linewidth(SInt32 width);
// Run when the floater opacity is changed from outside.
void opacity_floating_respond_proc();

// Hooks kept for their callers; nothing to show or record on this platform.
SInt16 number_of_displayable_elements();
SInt16 get_floating_picture_index();
void draw_floating_selection(palette_obj* target, cruiser* item, int position, int count);
void deselect_all_floating_selections();
void change_opacity_proc(cruiser* item);
void rec_floatwin_opacity(SInt32 opacity);
