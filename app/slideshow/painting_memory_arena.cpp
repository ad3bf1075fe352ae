#include "app/slideshow/painting_memory_arena.h"

#include <cstddef>
#include <cstdlib>

namespace lumavista {

// calloc aligns every block for any fundamental type.
static_assert(alignof(std::max_align_t) >= 16);

PaintingMemoryArena::~PaintingMemoryArena() { release(); }

void* PaintingMemoryArena::allocate(int32_t size) {
  if (size < 0) return nullptr;
  // Room for the record first, so a block is never left unrecorded.
  blocks_.reserve(blocks_.size() + 1);
  return keep(std::calloc(1, size > 0 ? static_cast<size_t>(size) : 1), size);
}

void* PaintingMemoryArena::allocateUncleared(int32_t size) {
  if (size < 0) return nullptr;
  blocks_.reserve(blocks_.size() + 1);
  // malloc aligns like calloc.
  return keep(std::malloc(size > 0 ? static_cast<size_t>(size) : 1), size);
}

void* PaintingMemoryArena::keep(void* block, int32_t size) {
  if (block == nullptr) return nullptr;
  blocks_.push_back(block);
  bytes_ += static_cast<size_t>(size);
  return block;
}

void PaintingMemoryArena::release() {
  for (void* block : blocks_) std::free(block);
  blocks_.clear();
  bytes_ = 0;
}

}  // namespace lumavista
