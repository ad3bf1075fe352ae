// Host globals that the brush engine reaches through its context table and that no other module of
// the engine defines yet: clone following, the pen-cache counts,
// the dab work-buffer sizes, the current colours, the stroke state the dab code shares with the host,
// the procedure slots of the dab output and the brush-class state. Each is named as the host knows it.
#pragma once

#include "engine/brush/host/host_prefs.h"
#include "engine/brush/pens/pen_picture.h"
#include "engine/brush/store/dab_procs.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

struct pen_header;
class picture;
struct BrushStateRec;
struct CBrushGlobals;
class CBrush;

// Clone following: the clone source trails the dab (the control points live in clone_control_points.h).
extern UInt8 clone_following;
extern Fixed clone_following_amount;  // 16.16 pixels the clone source trails the dab by


// Lowest and highest values of the installed paper grain, read by the digital oil tool (0 and 255 while
// no grain is installed).
extern UInt8 oil_grain_low_level;
extern UInt8 oil_grain_high_level;

// Captured pen picture size and the pen cache's step counts, pen count and pens.
extern SInt16 n_rad_steps;
extern SInt16 n_ang_steps;
extern SInt16 n_squeeze_steps;
extern SInt16 nvector;
extern Handle pen_vector;

// Sizes of the per-dab work buffers and of the paint-well buffers.
extern SInt16 clone_buf_height;
extern SInt16 clone_buf_width;
extern Rect wellbuf_rect;

// The foreground colour (HSV form and pixel word) and the far colour of a colour gradation.
extern UInt32 fore_hsv_color;
extern UInt32 fore_rgb_color;
extern UInt32 gradation_far_color;
// The number of colours of the loaded colour set, and its handle (null when none is loaded).
extern Handle color_set_handle;
extern SInt16 color_set_count;

// Host resource ids (not read by the engine).
extern SInt16 main_rsrcid;
extern SInt16 application_rsrcid;

// Stroke state shared with the host.
extern Fixed cur_radius;
extern void* sample_ramp;
extern ColorModifyProc standard_colormodifyproc;
extern UInt8 main_drawing_undo;

// Brush tracking: velocity power and scale (16.16).
extern Fixed vpower;
extern Fixed vscale;

// Brush-class state: the shared globals and the 22 brush instances by brush type.
extern CBrushGlobals* fBrushGlobals;
extern CBrush** fBrushes;
