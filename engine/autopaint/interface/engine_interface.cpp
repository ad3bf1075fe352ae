// Until the engine's start-up exists the interface starts nothing: initialisation reports failure and no
// image is opened, so no painting runs.
#include "engine/autopaint/interface/engine_interface.h"

#include "engine/autopaint/engine_globals.h"

int dozovInitAutoTinvolo(UpdatePaintViewProc, ResizePaintViewProc, PauseRunloopProc, SetCompletedPaintingProc,
                         SetProgressProc, AllocateMemoryFromAppProc, HideBusyIndicatorProc, const char*, int,
                         PaintingStyleConfig) {
  dozov_StopPlayback = 0;
  return 1;
}

void dozovSetViewRect(Rect, Rect) {}

int dozovAutoTinvoloOpenImage(int, platform::Image*) { return 0; }

int dozovAutoTinvoloPaintImage() { return 0; }

void dozovCleanupAutotinvoloLibrary() {}

void dozovStopPlayback() { dozov_StopPlayback = 1; }
