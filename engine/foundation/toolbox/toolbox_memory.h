// Pointer and handle memory blocks.
//
// A pointer block is a plain heap block, not zeroed. A handle points at a pointer-sized master
// pointer holding the block's address; blocks never move, so a handle may be dereferenced at any time.
#pragma once

#include "engine/foundation/types.h"

// A block of size bytes, contents undefined; null when it cannot be had or size is negative.
Ptr NewPtr(SInt32 size);
// Frees a block from NewPtr; null is ignored.
void DisposePtr(Ptr p);
// A master pointer holding a new block of size bytes. Null when the master pointer cannot be had;
// a handle whose master pointer is null when the block cannot be had.
Handle NewHandle(SInt32 size);
// Frees the block, then the master pointer. A null handle is ignored.
void DisposeHandle(Handle h);
