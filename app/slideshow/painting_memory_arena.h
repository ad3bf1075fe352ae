// The memory the engine asks the application for during one painting (its band buffer, stroke arrays,
// tiles, ...). The engine never frees these blocks and forgets them at its clean-up, so they must live until
// the engine run has returned: the painting worker owns one arena per painting and drops it afterwards,
// which frees every block at once.
//
// Blocks are zero-filled (unless asked for uncleared) and aligned for any type (16 bytes). Used on the painting thread only: not
// safe for use by several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumavista {

class PaintingMemoryArena {
 public:
  PaintingMemoryArena() = default;
  PaintingMemoryArena(const PaintingMemoryArena&) = delete;
  PaintingMemoryArena& operator=(const PaintingMemoryArena&) = delete;
  ~PaintingMemoryArena();

  // A zero-filled block of `size` bytes (a block of at least one byte for 0); null for a negative size or
  // when no memory is left.
  void* allocate(int32_t size);
  // As allocate, but the block's contents are undefined (for blocks the caller writes whole first).
  void* allocateUncleared(int32_t size);

  // Frees every block; the arena can be used again.
  void release();

  size_t blockCount() const { return blocks_.size(); }
  // Bytes handed out and not yet released.
  size_t bytes() const { return bytes_; }

 private:
  void* keep(void* block, int32_t size);

  std::vector<void*> blocks_;
  size_t bytes_ = 0;
};

}  // namespace lumavista
