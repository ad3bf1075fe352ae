/*
 * Walks a row of words scattered over several memory runs as if it were contiguous. Init empties
 * the tables and makes room, add_segment and add_locked_tile fill them in row order, and Reset
 * must follow to put the cursor on the first run. Added tiles stay locked until ReleaseTiles runs,
 * from Init or the destructor at the latest.
 */
#include "engine/picture/database/scan_line_iter.h"

#include <new>

#include "engine/picture/tiles/tile.h"

UInt32 ScanLineIter::scratch_conversion = 0xDEADBEEF;
UInt32 ScanLineIter::scratch_index = 0xDEADBEEF;
UInt32 ScanLineIter::scratch_call = 0xDEADBEEF;

ScanLineIter::~ScanLineIter() {
  ReleaseTiles();
  free_storage();
}

void ScanLineIter::free_storage() {
  if (owns_tables) {
    delete[] starts;
    delete[] ends;
    delete[] tiles;
  }
  owns_tables = false;
  starts = ends = nullptr;
  tiles = nullptr;
  capacity = 0;
}

bool ScanLineIter::Init(int n) {
  ReleaseTiles();
  segment_count = 0;
  segment_index = 0;
  cursor = segment_end = nullptr;
  if (n < 1) n = 1;
  // Tables only grow, so a shorter row reuses those of a longer one.
  if (capacity >= n) return true;
  free_storage();
  if (n <= kInlineSegments) {
    starts = inline_table.starts;
    ends = inline_table.ends;
    tiles = inline_table.tiles;
  } else {
    starts = new (std::nothrow) UInt32*[n];
    ends = new (std::nothrow) UInt32*[n];
    // The extra slot holds the null that ends the list when n tiles are locked.
    tiles = new (std::nothrow) ITile*[n + 1];
    // Set before the check so that free_storage deletes whichever tables were obtained.
    owns_tables = true;
    if (!starts || !ends || !tiles) {
      free_storage();
      return false;
    }
  }
  tiles[0] = nullptr;
  capacity = n;
  return true;
}

void ScanLineIter::ReleaseTiles() {
  for (int i = 0; i < locked_count; ++i) tiles[i]->Unlock();
  locked_count = 0;
  if (tiles) tiles[0] = nullptr;
}

bool ScanLineIter::add_segment(UInt32* start, UInt32* end) {
  if (segment_count >= capacity || end <= start) return false;
  starts[segment_count] = start;
  ends[segment_count] = end;
  ++segment_count;
  return true;
}

void ScanLineIter::add_locked_tile(ITile* tile) {
  if (!tile || locked_count >= capacity) return;
  tile->Lock();
  tiles[locked_count++] = tile;
  tiles[locked_count] = nullptr;
}

void ScanLineIter::Reset() {
  segment_index = 0;
  if (segment_count > 0) {
    cursor = starts[0];
    segment_end = ends[0];
  } else {
    cursor = segment_end = nullptr;
  }
}

void ScanLineIter::next_segment() {
  ++segment_index;
  if (segment_index < segment_count) {
    cursor = starts[segment_index];
    segment_end = ends[segment_index];
  }
}

ScanLineIter& ScanLineIter::operator+=(int n) {
  if (segment_index >= segment_count || n <= 0) return *this;
  long remaining = segment_end - cursor;
  // Landing exactly on a run's end moves to the next run's start. With 10 words left, a step of 25
  // spends 10 and lands 15 words into the next run, if that is longer than 15.
  while (n >= remaining) {
    if (segment_index + 1 >= segment_count) {
      segment_index = segment_count;
      cursor = segment_end;
      return *this;
    }
    n -= static_cast<int>(remaining);
    ++segment_index;
    cursor = starts[segment_index];
    segment_end = ends[segment_index];
    remaining = segment_end - cursor;
  }
  cursor += n;
  return *this;
}

UInt32* ScanLineIter::ahead(int n, UInt32* scratch) const {
  if (segment_index >= segment_count || n < 0) return scratch;
  const long left = segment_end - cursor;
  if (n < left) return cursor + n;
  // Looks one run ahead at most; with 3 words left, n = 5 gives word 2 of the next run.
  if (segment_index + 1 < segment_count) {
    const long into_next = n - left;
    UInt32* start = starts[segment_index + 1];
    if (into_next < ends[segment_index + 1] - start) return start + into_next;
  }
  return scratch;
}
