// Row iterator over a picture database: the requested row as an ordered list of runs of consecutive
// words, each pointing straight into a tile's block (inside the database) or into the caller's buffer
// (outside it), plus the tiles it keeps locked while the caller holds pointers into them.
#pragma once

#include "engine/foundation/types.h"

class ITile;

class ScanLineIter {
 public:
  ScanLineIter() = default;
  ~ScanLineIter();
  ScanLineIter(const ScanLineIter&) = delete;
  ScanLineIter& operator=(const ScanLineIter&) = delete;

  // Releases the locked tiles and makes room for n runs; false (no room) when storage cannot be had.
  bool Init(int n);
  // Unlocks every tile the iterator holds.
  void ReleaseTiles();

  // Back to the first word of the first run.
  void Reset();
  // One word on; at the end of a run, on to the start of the next.
  ScanLineIter& operator++() {
    if (segment_index < segment_count && ++position >= segment_end) next_segment();
    return *this;
  }
  ScanLineIter& operator++(int) { return ++*this; }
  // n words on (n not negative), across run ends.
  ScanLineIter& operator+=(int n);
  // Address of the word n ahead without moving: within this run or the next; a scratch word beyond.
  UInt32* operator[](int n) const { return ahead(n, &scratch_index); }
  UInt32* operator()(int n) const { return ahead(n, &scratch_call); }
  // Address of the current word; a scratch word once past the last run.
  operator UInt32*() const { return segment_index < segment_count ? position : &scratch_conversion; }

  // Filled by IPictureDatabase::pb_get_scanline.
  bool add_segment(UInt32* start, UInt32* end);
  void add_locked_tile(ITile* tile);

  static constexpr int kInlineSegments = 20;

  UInt32** segment_starts = nullptr;
  UInt32** segment_ends = nullptr;
  UInt32* segment_end = nullptr;
  SInt32 segment_count = 0;
  UInt32* position = nullptr;
  ITile** locked_tiles = nullptr;
  SInt32 segment_index = 0;
  SInt32 segment_capacity = 0;
  bool owns_storage = false;

 private:
  UInt32* ahead(int n, UInt32* scratch) const;
  void next_segment();
  void free_storage();

  int locked_count = 0;
  UInt32* inline_starts[kInlineSegments] = {};
  UInt32* inline_ends[kInlineSegments] = {};
  ITile* inline_tiles[kInlineSegments + 1] = {};

  // Past the last run, reads and writes land here and reach no picture.
  static UInt32 scratch_conversion;
  static UInt32 scratch_index;
  static UInt32 scratch_call;
};
