/*
 * Turns pool tiles into per-thread scratch memory: the guard array is built once, then each thread
 * picks its entry by thread number, so threads of one team share no buffers.
 */
#include "engine/picture/database/scratch_tiles.h"

#include <new>

#include "engine/foundation/toolbox/engine_threads.h"
#include "engine/picture/tiles/tile.h"
#include "engine/picture/tiles/tile_manager.h"

CBufferGuards bufferGuards;

ITile* RIP_grab_tile() { return ITileManager::instance()->grab_tile(); }

namespace {

void take_buffer(UInt32*& buffer, ITile*& tile) {
  if (buffer) return;
  tile = RIP_grab_tile();
  if (tile) buffer = tile->GetData();
}

}  // namespace

void CBufferGuard::CreateBuffers() {
  take_buffer(buffer1, tile1);
  take_buffer(buffer2, tile2);
}

CBufferGuards::CBufferGuards() : guard_count(omp_get_max_threads_t<SInt32>()) {}

CBufferGuards::~CBufferGuards() { delete[] guards; }

void CBufferGuards::CreateBufferGuards() {
  // Once the array exists this returns early, so a buffer left null is retried only by calling
  // CreateBuffers on its guard.
  if (guards || guard_count <= 0) return;
  guards = new (std::nothrow) CBufferGuard[static_cast<size_t>(guard_count)];
  if (!guards) return;
  for (SInt32 i = 0; i < guard_count; ++i) guards[i].CreateBuffers();
}

CBufferGuard* CBufferGuards::GetCurrentBufferGuard() {
  // The index is not checked: the thread number must stay below guard_count, which is set at
  // construction.
  return guards ? guards + omp_get_thread_num_t<SInt32>() : nullptr;
}
