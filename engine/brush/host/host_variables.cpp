/*
 * Gives the host globals their storage and starting values; the engine reaches them by address, so
 * a change here shows at its next read.
 */
#include "engine/brush/host/host_variables.h"

UInt8 clone_following = 0;
Fixed clone_following_amount = 0;


UInt8 oil_grain_low_level = 0;
UInt8 oil_grain_high_level = 255;

SInt16 n_rad_steps = 0;
SInt16 n_ang_steps = 0;
SInt16 n_squeeze_steps = 0;
SInt16 nvector = 0;
Handle pen_vector = nullptr;

SInt16 clone_buf_height = 0;
SInt16 clone_buf_width = 0;
Rect wellbuf_rect = {0, 0, 0, 0};

UInt32 fore_hsv_color = 0;
UInt32 fore_rgb_color = 0;
UInt32 gradation_far_color = 0x00FFFFFF;
Handle color_set_handle = nullptr;
SInt16 color_set_count = 0;

SInt16 main_rsrcid = 0;
SInt16 application_rsrcid = 0;


Fixed cur_radius = 0;
void* sample_ramp = nullptr;
ColorModifyProc standard_colormodifyproc = nullptr;
UInt8 main_drawing_undo = 0;

// In 16.16 these are about 1.389 (91012 / 65536) and exactly 4.0.
Fixed vpower = 91012;
Fixed vscale = 262144;

CBrushGlobals* fBrushGlobals = nullptr;
CBrush** fBrushes = nullptr;
