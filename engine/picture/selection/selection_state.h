// The selection of a canvas and the operations on it.
//
// A canvas has at most one selection: a rectangle (has_rect_selection with selection_rect), the mask byte
// of its image plane rendered from its friskets or kept as a mask (0 selected, 255 not), or a floating
// picture that limits edits to itself. `selection_active` says whether the selection is in force.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/database/database_handle.h"

class canvas;
class cruiser;
class picture;
class TnvlEditArea;

// Whether the canvas has a selection in force; `is_rect` (may be null) tells a rectangular one.
bool is_selection(canvas* c, bool* is_rect);
// Whether an active frisket (flag 0x2000) is in the picture's list, group members included.
bool are_rendered_friskets(picture* p);
// Where an effect applies on the canvas, and sets its effect rectangles: rect_effect when the effect is
// limited by a rectangle only, floater when it applies to the floating picture, mask when a mask limits it,
// whole when it covers the whole picture. `mask` and `whole` may be null. Unless keep_floater, a plain
// floater is first dropped onto its layer.
void is_selection_effect(canvas* c, bool* rect_effect, bool* floater, bool* mask, bool* whole,
                         bool keep_floater);
// A picture layer marked as a partial floater (its flag set and its count above 0).
bool is_partial_floater(const cruiser* item);

// Clears the selected pixels of the edit area's canvas: the canvas to its paper colour, a floater to
// transparent, a selected user mask to 255.
void clear(TnvlEditArea* ea, bool record);
// Inverts the mask byte of every pixel of the current canvas. A selection in force is then kept as a mask
// (no longer a rectangle) whose bounds are the whole canvas. Neither flag is read.
void invert_selection(bool flag1, bool flag2);
// Removes the rendered selection and every frisket of the canvas.
void clear_selection(canvas* c);
// Turns the selection off (the mask and the friskets stay).
void do_selection_none(canvas* c);
// A new rectangular selection replacing the current one; false for a null canvas.
bool make_new_rect_selection(canvas* c, Rect* r, bool flag);
// A rectangular selection combined by mode (0 replace, 2 subtract, other add); false when its shape
// cannot be made. The last flag is not read.
bool make_rect_selection(canvas* c, Rect* r, SInt16 mode, bool flag);
// Oval selections are not made: nothing happens.
void make_new_oval_selection(canvas* c, Rect* r);

// What the corner information shows: 0 nothing, 1 the selection rectangle, 2 the rendered selection.
SInt16 rt_corner_display_kind();
// Publishes the selection's rectangle (or an empty one) to the user interface.
void update_rt_corner_info(bool flag);
// Publishes the union of the selected floaters' bounds (or an empty rectangle) to the user interface.
void update_layer_corner_info(bool flag);

// Recording of selection actions (the recorder keeps nothing on this platform).
void rec_deselect(bool flag);
void rec_rect_selection(Rect* r, SInt16 mode, SInt16 antialiased);
void rec_drop_selection(bool flag);
void rec_clear();

// Operations of desktop features this engine does not have: each does nothing.
void clear_selmask_rect(picture* p, Rect* r, bool flag);
void clear_floater_mask_frisket(picture* p, Rect* r, bool flag);
void fill_floating_selection(canvas* c, Rect* r, UInt32 colour);
void force_floating_tool();
void MAC_read_mac_scrap();
void update_cut_copy_paste_state();
void update_private_scrap();
// Restore steps of the masked fill: each leaves the row as it is.
void mask_restore(UInt32* row, UInt32* saved, SInt16 count);
void mask_restore(UInt32* row, UInt32* saved, UInt32* canvas_row, SInt16 count);
void mask_restore_alpha(UInt32* row, UInt32* saved, UInt32* canvas_row, SInt16 count);

// A backup of a canvas's friskets around an edit: nothing is kept or restored in this engine.
class frisket_backup {
 public:
  frisket_backup(canvas* c, bool flag);
  ~frisket_backup();
  frisket_backup(const frisket_backup&) = delete;
  frisket_backup& operator=(const frisket_backup&) = delete;

  void RestoreAndActivate();

 private:
  picture_database saved;
};
