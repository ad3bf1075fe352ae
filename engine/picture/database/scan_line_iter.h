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
    if (segment_index < segment_count && ++cursor >= segment_end) next_segment();
    return *this;
  }
  ScanLineIter& operator++(int) { return ++*this; }
  // n words on (n not negative), across run ends.
  ScanLineIter& operator+=(int n);
  // Address of the word n ahead without moving: within this run or the next; a scratch word beyond.
  UInt32* operator[](int n) const { return ahead(n, &scratch_index); }
  UInt32* operator()(int n) const { return ahead(n, &scratch_call); }
  // Address of the current word; a scratch word once past the last run.
  operator UInt32*() const { return segment_index < segment_count ? cursor : &scratch_conversion; }

  // Filled by IPictureDatabase::pb_get_scanline.
  bool add_segment(UInt32* start, UInt32* end);
  void add_locked_tile(ITile* tile);

  static constexpr int kInlineSegments = 20;

  UInt32** starts = nullptr;     // first word of each run
  UInt32** ends = nullptr;       // one past the last word of each run
  UInt32* segment_end = nullptr; // end of the current run
  SInt32 segment_count = 0;
  UInt32* cursor = nullptr;      // the current word
  ITile** tiles = nullptr;       // the locked tiles, null-terminated
  // The three tables of an iterator of up to kInlineSegments runs live here, so that the usual row
  // costs no allocation.
  struct InlineTables {
    UInt32* starts[kInlineSegments];
    UInt32* ends[kInlineSegments];
    ITile* tiles[kInlineSegments + 1];
  } inline_table = {};
  SInt32 segment_index = 0;
  SInt32 capacity = 0;           // runs the tables can hold
  bool owns_tables = false;      // the tables are on the heap

 private:
  UInt32* ahead(int n, UInt32* scratch) const;
  void next_segment();
  void free_storage();

  int locked_count = 0;

  // Past the last run, reads and writes land here and reach no picture.
  static UInt32 scratch_conversion;
  static UInt32 scratch_index;
  static UInt32 scratch_call;
};
