// Tying canvases to document windows and the current document: making the window, switching the current
// canvas, redrawing a whole canvas, and the zoom and rotation values the view menus show.
#pragma once

#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/toolbox/queue.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class canvas;
class TnvlEditArea;

// The open canvases, linked through each canvas's item link.
extern queue buffers;
// Position 0 to 16 of the current zoom in the zoom table (level + 7).
extern SInt16 zoom_index;
// The current edit area's rotation, 16.16 radians in 0 .. 2π.
extern SInt32 fRotationAngle;

// Window structure sizes read by zoom_to_fit; all 0 on this platform.
extern SInt16 window_scroll_bar_width;
extern SInt16 window_scroll_bar_height;
extern SInt16 screen_left_gap;
extern SInt16 window_left_structure_width;
extern SInt16 screen_top_gap;
extern SInt16 window_top_structure_height;

// Makes the canvas's document window, opens it as a document and makes it current. False for no canvas or
// when the window cannot be made.
bool make_edit_window(canvas* c, bool mode, const TKdStringUTF8* name);
// Makes the canvas current when the current tool accepts: the old area is deactivated, the new activated.
void make_buffer_active(canvas* c);
// Makes the canvas (or none) the current canvas and its edit area the current one.
void goto_buffer(canvas* c);
// Redraws the whole canvas of the area.
void update_canvas(TnvlEditArea& area);

// Computes the zoom that fits the picture into the application's window and hands it to zoom_window.
void zoom_to_fit(TnvlEditArea* area, bool allow_enlarging, bool flag);
void zoom_to_fit(bool allow_enlarging, bool flag);
// Zooms the view (no zooming on this platform).
void zoom_window(SInt32 zoom, TnvlEditArea* area, bool flag, Point* centre, bool flag2);
// Height and width of the current canvas's picture through the view matrix, partial pixels counted whole;
// 0 and 0 without a current edit area.
void compute_picture_needed_size(SInt16& height, SInt16& width);
// The 16.16 factor of a zoom level -7 to 9; 1 for any other.
Fixed convert_zoom(SInt16 level);
void update_zoom_menus();
void rot_angle_update_proc(bool flag);
// The area's window rectangle, less the rulers when they are shown.
void clip_image_area(const TnvlEditArea& area, Rect* rect);

// Desktop commands without an effect on this platform.
void toggle_tracing_paper(bool on);
void toggle_impasto();
void inval_all_buffers();
