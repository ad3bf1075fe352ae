/*
 * Defines the application callback pointers, both null at first.
 */
#include "engine/autopaint/app_callbacks.h"

AllocateMemoryFromAppProc dozovAllocateMemoryFromApp = nullptr;
UpdatePaintViewProc dozovUpdatePaintView = nullptr;
