// The picture-memory budget test that precedes every large buffer, and the allocation calls that make
// room in the tile pool before they allocate.
#pragma once

#include "engine/foundation/types.h"

// True when the tile pool can give up `bytes` of its budget, releasing least-recently-used tiles when it
// must. An empty pool always has room.
bool RIP_memory_prep(unsigned long long bytes);

// Returns the pool to its usual headroom (its desired free memory); the answer is not needed.
void resume_mem_with_mainbuf();

// Makes room for `size` bytes, then allocates them; when that fails, makes room for 128,000 bytes more
// and tries once again. Null for a negative size.
Ptr FullNewPtr(SInt32 size);
// Makes room for `size` bytes, then allocates a handle of them (no second try). A negative size asks the
// pool for nothing.
Handle FullNewHandle(SInt32 size);

// The pool's clean-up hook, called by the engine's clean-up.
void RIP_cleanupTiles();

namespace rip_memory_detail {
// FullNewPtr over the given budget test and allocator.
Ptr FullNewPtrWith(SInt32 size, bool (*prep)(unsigned long long), Ptr (*allocate)(SInt32));
}  // namespace rip_memory_detail
