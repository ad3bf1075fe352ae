// The picture-memory budget test that precedes every large buffer.
#pragma once

// True when the tile pool can give up `bytes` of its budget, releasing least-recently-used tiles
// when it must.
bool RIP_memory_prep(unsigned long long bytes);
