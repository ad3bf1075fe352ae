// Rendering the canvas for display: a rectangle of the canvas is composited band by band into a window
// buffer lent by the application, and each band goes to the application's update callback as an image
// (0x00RRGGBB words) with its place in the view and the painting progress; with no update callback set
// nothing is drawn and the progress goes to the progress callback alone. While the engine interface asks for the finished painting, the view is rendered
// straight into one kept image of its own instead (no window buffer is taken for it).
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "platform/graphics/image.h"

class canvas;
class TnvlEditArea;

// The window buffer: allocated from the application at the first draw with that draw's size, and again
// (larger) when a later draw is wider than it holds. When the application refuses a block of the draw's
// size, the buffer holds as many whole rows as it grants (half the rows, then half again, down to one)
// and the draw comes in bands of that height; a draw for which not even one row is granted draws nothing.
extern UInt32* span_buffer;
extern SInt32 span_buffer_size;  // pixels
extern UInt8 span_buffer_memory_allocated;

// The last band handed to the application (a borrowed view of the window buffer: valid only until the
// next band is drawn or the buffer is forgotten), and the kept image of the finished painting (its own
// copy of the whole view).
extern platform::Image dozov_CgImage;
extern int dozov_iCgImageValid;
extern platform::Image dozov_CgImageCopy;
extern int dozov_iCgImageCopyValid;
// 1 while the application's update callback runs.
extern int dozov_gDrawPictureInProgress;

// The colour of window areas outside the picture.
extern UInt32 window_background_color;

// Per-thread display scratch: four buffers of ppof_pixel_cnt pixels each (ppof_buf .. ppof_buf4).
extern SInt32 ppof_pixel_cnt;
extern SInt32 max_tr_pixmaps;

// Redraws `rect` (picture coordinates; null for the whole picture) of the area's canvas. True when the
// rendering was interrupted (no band was delivered, no image kept); false otherwise, also when nothing was
// drawn (no update callback, no memory for the window buffer or the kept image).
bool draw_picture(const TnvlEditArea& area, Rect* rect);
// False for a canvas without an edit area.
bool draw_picture(canvas* c, Rect* rect);
bool Tinvolo_draw_picture(canvas* c, Rect* rect);
// The display is redrawn explicitly: no effect.
void inval_picture_rect(canvas* c, Rect* rect);

// The painting progress from the auto-painting's counters, 0 to 1; 0 while the totals are not set.
float painting_progress();
// The progress the application is shown: the passes weighted by their work (gPassesDone, gPassShare) and
// the seeds each loop walks, never lower than it was shown before in the painting. The counters' progress
// when the passes carry no weights.
float shown_painting_progress();

bool picture_init();
// Replaces every thread's scratch with four buffers of n pixels; false (and none left) on failure.
bool reallocate_ppof_buffer(int pixels);
UInt32* get_ppof_buf();
SInt32 get_ppof_pixel_cnt();
