// The size-prefixed allocator of the brush classes.
//
// Each block carries a header whose last 32-bit word holds the byte count asked for, directly
// before the caller's bytes. The header is 16 bytes so that blocks stay 16-byte aligned.
#pragma once

#include <cstddef>

#include "engine/foundation/types.h"

inline constexpr size_t kSMmallocHeaderBytes = 16;

// A block of n bytes (not zeroed), or null when the heap refuses or n is negative.
char* SMmalloc(SInt32 n);
// Frees a block from SMmalloc; null is ignored.
void SMmfree(char* p);
