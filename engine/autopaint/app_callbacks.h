// The callbacks the application hands to the engine when a painting starts.
#pragma once

#include "engine/foundation/types.h"

// Allocation service of the application: returns a zero-filled block of at least `size` bytes that the
// application owns and releases after the painting, or null when it has no memory. The engine never frees
// such a block.
using AllocateMemoryFromAppProc = void* (*)(SInt32 size);

// Set by the engine interface from the application's configuration; null until then (every request fails).
extern AllocateMemoryFromAppProc dozovAllocateMemoryFromApp;
