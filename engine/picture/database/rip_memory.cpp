#include "engine/picture/database/rip_memory.h"

#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/tiles/tile_manager.h"

namespace {
constexpr unsigned long long kRetryHeadroom = 128000;
}

bool RIP_memory_prep(unsigned long long bytes) { return ITileManager::instance()->memory_prep(bytes); }

void resume_mem_with_mainbuf() { RIP_memory_prep(ITileManager::instance()->GetDesiredFreeMem()); }

Ptr rip_memory_detail::FullNewPtrWith(SInt32 size, bool (*prep)(unsigned long long), Ptr (*allocate)(SInt32)) {
  // A negative size would read as an enormous request and empty the whole pool for nothing; no block
  // can be had for it anyway.
  if (size < 0) return nullptr;
  const auto bytes = static_cast<unsigned long long>(size);
  prep(bytes);
  Ptr p = allocate(size);
  if (!p) {
    prep(bytes + kRetryHeadroom);
    p = allocate(size);
  }
  return p;
}

Ptr FullNewPtr(SInt32 size) { return rip_memory_detail::FullNewPtrWith(size, &RIP_memory_prep, &NewPtr); }

Handle FullNewHandle(SInt32 size) {
  if (size >= 0) RIP_memory_prep(static_cast<unsigned long long>(size));
  return NewHandle(size);
}

void RIP_cleanupTiles() { ITileManager::instance()->cleanupTiles(); }
