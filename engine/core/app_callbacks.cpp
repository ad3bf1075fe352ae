/*
 * Stores the application's callback pointers, each null from constant initialisation, so even
 * start-up code that runs before they are set can test them.
 */
#include "engine/core/app_callbacks.h"

AllocateMemoryFromAppProc dozovAllocateMemoryFromApp = nullptr;
AllocateMemoryFromAppProc dozovAllocateUnclearedMemoryFromApp = nullptr;
UpdatePaintViewProc dozovUpdatePaintView = nullptr;
PauseRunloopProc dozovPauseRunloop = nullptr;
SetProgressProc dozovSetProgress = nullptr;
HideBusyIndicatorProc dozovHideBusyIndicator = nullptr;
ResizePaintViewProc dozovResizePaintView = nullptr;
SetCompletedPaintingProc dozovSetCompletedPainting = nullptr;
