// The size-prefixed allocator of the brush classes.
//
// Each block carries a header whose last 32-bit word holds the byte count asked for, directly
// before the caller's bytes. The header is 16 bytes so that blocks stay 16-byte aligned.
#pragma once

#include <cstddef>

#include "engine/foundation/types.h"

inline constexpr size_t kSMmallocHeaderBytes = 16;

// Asked for room before each block is taken (the byte count including the header), so that the tile pool
// can release tiles first; its answer is not needed. The picture layer fills it when it starts; null until
// then, and nothing is asked.
using SMmemoryPrepProc = bool (*)(unsigned long long bytes);
extern SMmemoryPrepProc sm_memory_prep;

// A block of n bytes (not zeroed), or null when the heap refuses or n is negative.
char* SMmalloc(SInt32 n);
// Frees a block from SMmalloc; null is ignored.
void SMmfree(char* p);
