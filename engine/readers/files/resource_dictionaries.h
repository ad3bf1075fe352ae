// The resource reader's dictionaries, taken from the application's allocator at start-up.
#pragma once

#include "engine/foundation/types.h"

inline constexpr SInt32 kDictionaryBytes = 2048;
inline constexpr SInt32 kHuffmanTreeBytes = 8192;

// Null until riff_init; the memory is the application's (the clean-up only clears the pointers).
extern void* dictionary;
extern void* h_tree;

// Takes both blocks through AllocateMemoryFromAppProc; false when either cannot be had.
bool riff_init();
