// The engine's function interface: one painting per call sequence on the painting thread, in this order:
// dozovInitAutoTinvolo, dozovSetViewRect, dozovAutoTinvoloOpenImage, dozovAutoTinvoloPaintImage (only when
// the open answered 1), dozovCleanupAutotinvoloLibrary (always). dozovStopPlayback may be called from any
// thread while a painting runs.
#pragma once

#include "engine/autopaint/app_callbacks.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

namespace platform {
class Image;
}

using ResizePaintViewProc = void (*)(float width, float height);
using SetCompletedPaintingProc = void (*)(const platform::Image& image);

// Stores the callbacks, the application path and the style block, and starts the engine; 0 when it started.
int dozovInitAutoTinvolo(UpdatePaintViewProc update, ResizePaintViewProc resize, PauseRunloopProc pause,
                         SetCompletedPaintingProc completed, SetProgressProc progress,
                         AllocateMemoryFromAppProc allocate, HideBusyIndicatorProc hide_busy,
                         const char* application_path, int enable_batch_draw, PaintingStyleConfig config);
void dozovSetViewRect(Rect global, Rect local);
// Selects the engine style and builds the canvas from the image: 1 opened, 0 not.
int dozovAutoTinvoloOpenImage(int style, platform::Image* image);
// Paints the whole picture: 1 painted to the end, 0 stopped. The finished image goes to the completed
// callback either way.
int dozovAutoTinvoloPaintImage();
void dozovCleanupAutotinvoloLibrary();
void dozovStopPlayback();
