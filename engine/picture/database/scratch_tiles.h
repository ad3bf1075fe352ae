// Scratch tiles: whole pool tiles taken for private use, and the per-thread scratch buffer pairs made
// from them.
#pragma once

#include "engine/foundation/types.h"

class ITile;

// A tile taken from the pool for private use: grabbed and locked, so that reuse never touches it. Its
// block is a 230,400-byte scratch buffer. Null when the pool can give none.
ITile* RIP_grab_tile();

// One pair of scratch buffers, each the block of a grabbed tile.
struct CBufferGuard {
  UInt32* buffer1 = nullptr;
  UInt32* buffer2 = nullptr;
  ITile* tile1 = nullptr;
  ITile* tile2 = nullptr;

  // Grabs a tile for each buffer that has none yet; a buffer for which no tile can be had stays null
  // and is tried again at the next call.
  void CreateBuffers();
};

// One guard per worker thread.
class CBufferGuards {
 public:
  CBufferGuards();
  // Frees the guard array; the tiles stay with the pool.
  ~CBufferGuards();
  CBufferGuards(const CBufferGuards&) = delete;
  CBufferGuards& operator=(const CBufferGuards&) = delete;

  // Makes the guards and their buffers on the first call; later calls find them made.
  void CreateBufferGuards();
  // The calling thread's guard; null before the guards are made.
  CBufferGuard* GetCurrentBufferGuard();

  CBufferGuard* guards = nullptr;
  SInt32 guard_count = 0;  // the worker-thread count
};

// The engine's guards, made with its first canvas.
extern CBufferGuards bufferGuards;
