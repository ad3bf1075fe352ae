// Scratch rows for the selection operations: `rows` rows of `width` pixel words in one pointer block.
#pragma once

#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/foundation/types.h"

// Null for a width of 0 or less, or when the block cannot be had.
inline UInt32* take_rows(SInt32 width, int rows) {
  if (width <= 0) return nullptr;
  return reinterpret_cast<UInt32*>(NewPtr(width * rows * static_cast<SInt32>(sizeof(UInt32))));
}

inline void free_rows(UInt32* rows) { DisposePtr(reinterpret_cast<Ptr>(rows)); }
