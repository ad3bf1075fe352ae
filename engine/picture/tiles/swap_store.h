// Backing store of the tile pool: whole tile blocks kept by slot in a private temporary file.
//
// The file is created on first use with mkostemp (mode 0600, an unpredictable name), in $TMPDIR or /tmp,
// and unlinked at once, so no other process can find it by name and nothing is left behind after a crash.
#pragma once

#include "engine/foundation/types.h"

class TileSwapStore {
 public:
  TileSwapStore() = default;
  ~TileSwapStore();
  TileSwapStore(const TileSwapStore&) = delete;
  TileSwapStore& operator=(const TileSwapStore&) = delete;

  // Store or fetch the block of slot `slot` (1 or above); false on any failure.
  bool write(SInt64 slot, const void* block, int bytes);
  bool read(SInt64 slot, void* block, int bytes);
  void close();

 private:
  bool open();

  int fd = -1;
};
