// Floating selections: lifting selected pixels into a floater, dropping floaters onto their layer or the
// canvas, imprinting any item onto a picture, and ending floaters.
//
// A floater is a picture layer over the canvas (or inside a layer) that holds pixels lifted out of it. It
// is composited above its layer until it is dropped. Progress values are 16.16 fractions of the whole
// operation (65536 is all of it).
#pragma once

#include "engine/foundation/toolbox/queue.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class canvas;
class cruiser;
class layer;
class layer_mask;
class picture;
class TnvlEditArea;

// Drop state: floaters being dropped, the progress step and position, and the union of their bounds.
extern SInt16 drop_nfloaters;
extern Fixed drop_increment;
extern Fixed drop_current;
extern Rect drop_rect;
extern bool drop_rect_virgin;
// The union of the floater rectangles met by add_floater_rects: canvas and window rectangles.
extern bool add_floater_rects_first;
extern Rect afr_p_rect;
extern Rect afr_w_rect;

// True for a canvas that has a floating picture (a current floater).
bool is_floating(canvas* c);

// Lifts the selected pixels of `source` (c itself or one of its layers) into a new floater that becomes
// c's floating picture. With `use_rect` (and the image not protected) the selection rectangle is lifted
// whole; otherwise the selection bounds through the selection mask. Unless `copy` the lifted area is
// cleared (the canvas to its paper colour, a layer to transparent). `tool` runs the floating tool hook;
// with `cut_alert` a cut is refused with alert 249. False when nothing is lifted.
bool float_selection(canvas* c, picture* source, bool use_rect, bool copy, bool tool, bool cut_alert);

// Composites a floater (null: c's floating picture) onto the picture layer that holds it, which then
// becomes the floating picture; unless `keep` the floater is removed and disposed. False, and nothing
// changed, when there is nothing to drop or no row buffer.
bool drop_floater_on_layer(canvas* c, picture* floater, bool keep);

// Drops the floating picture onto its layer or, when it has none, the selected floaters onto the canvas.
// With `record` the floaters are only deselected.
void drop(canvas* c, bool record);
// Drops every floater of c onto c; hidden floaters are removed without being composited. Every item dropped
// or removed is disposed (nothing keeps them for undo); `keep` also removes the groups left in the list.
void drop_all(canvas* c, bool keep);

// Imprints the item onto c with the progress range p0 .. p1 and ends it (unlinked, not disposed).
void drop_floating_selection(canvas* c, cruiser* item, SInt32 p0, SInt32 p1, bool);
// Per-floater procedures of the drop walks.
void drop_proc_no_undo(cruiser* item);
void drop_proc(cruiser* item);
void count_proc(cruiser* item);
void add_rect_proc(cruiser* item);

// The share of the progress range p0 .. p1 of each of `parts` parts, rounded; 0 for no parts.
SInt32 imprint_progress_step(SInt32 p0, SInt32 p1, SInt32 parts);
// Composites an item (a group's members, a shape's fill and stroke, or a layer) onto dest, reporting
// progress from p0 to p1.
void imprint_item_subroutine(picture* dest, cruiser* item, SInt32 p0, SInt32 p1);
// Imprints a layer made for the imprint of a shape, with the shape's layer mask when that is enabled, then
// disposes of it; a null layer is passed over.
void imprint_part(picture* dest, layer* part, layer_mask* mask, SInt32 p0, SInt32 p1);
// Depth words after a combine: the low 24 bits clamped to 0 .. 0xFFFF, the top byte kept.
void clamp_depth_row(UInt32* row, SInt32 count);

// Ends a floater without compositing it: unlinked from its list (not disposed), no longer the floating
// picture, and the canvas's floating-selection flags cleared.
void kill_floating_selection(canvas* c, cruiser* item, bool record);
// Ends the canvas's floating selection: the floaters are deselected and the canvas edits itself again.
void deselect_floater(canvas* c, bool record);

// Names a new floater with the next free number of the layer base name.
void make_item_name(picture* item);
// Appends copies of the active friskets of `from` (the members of groups each on its own) to `to`, each
// without the selection-tool flag; a frisket that cannot be copied is skipped.
void copy_rendered_friskets(queue* from, queue* to);
// The window rectangle of the item's bounds, grown by 4 pixels for groups, shapes and partial floaters and
// by 2 otherwise.
void floating_selection_inval_rect(TnvlEditArea& area, cruiser* item, Rect* out);
// Unites the item's bounds (widened by its wet paint) into afr_p_rect and its window rectangle into
// afr_w_rect; nothing without a current edit area.
void add_floater_rects(cruiser* item);

// Hooks kept for their callers; nothing to show or record on this platform.
void inval_floating_selection(canvas* c, cruiser* item);
void select_floater(canvas* c, cruiser* item, bool a, bool b, bool d);
void kill_floater(cruiser* item);
void rec_float_kill();
