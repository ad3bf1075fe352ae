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
  if (owns_storage) {
    delete[] segment_starts;
    delete[] segment_ends;
    delete[] locked_tiles;
  }
  owns_storage = false;
  segment_starts = segment_ends = nullptr;
  locked_tiles = nullptr;
  segment_capacity = 0;
}

bool ScanLineIter::Init(int n) {
  ReleaseTiles();
  segment_count = 0;
  segment_index = 0;
  position = segment_end = nullptr;
  if (n < 1) n = 1;
  if (segment_capacity >= n) return true;
  free_storage();
  if (n <= kInlineSegments) {
    segment_starts = inline_starts;
    segment_ends = inline_ends;
    locked_tiles = inline_tiles;
  } else {
    segment_starts = new (std::nothrow) UInt32*[n];
    segment_ends = new (std::nothrow) UInt32*[n];
    locked_tiles = new (std::nothrow) ITile*[n + 1];
    owns_storage = true;
    if (!segment_starts || !segment_ends || !locked_tiles) {
      free_storage();
      return false;
    }
  }
  locked_tiles[0] = nullptr;
  segment_capacity = n;
  return true;
}

void ScanLineIter::ReleaseTiles() {
  for (int i = 0; i < locked_count; ++i) locked_tiles[i]->Unlock();
  locked_count = 0;
  if (locked_tiles) locked_tiles[0] = nullptr;
}

bool ScanLineIter::add_segment(UInt32* start, UInt32* end) {
  if (segment_count >= segment_capacity || end <= start) return false;
  segment_starts[segment_count] = start;
  segment_ends[segment_count] = end;
  ++segment_count;
  return true;
}

void ScanLineIter::add_locked_tile(ITile* tile) {
  if (!tile || locked_count >= segment_capacity) return;
  tile->Lock();
  locked_tiles[locked_count++] = tile;
  locked_tiles[locked_count] = nullptr;
}

void ScanLineIter::Reset() {
  segment_index = 0;
  if (segment_count > 0) {
    position = segment_starts[0];
    segment_end = segment_ends[0];
  } else {
    position = segment_end = nullptr;
  }
}

void ScanLineIter::next_segment() {
  ++segment_index;
  if (segment_index < segment_count) {
    position = segment_starts[segment_index];
    segment_end = segment_ends[segment_index];
  }
}

ScanLineIter& ScanLineIter::operator+=(int n) {
  if (segment_index >= segment_count || n <= 0) return *this;
  long remaining = segment_end - position;
  while (n >= remaining) {
    if (segment_index + 1 >= segment_count) {
      segment_index = segment_count;
      position = segment_end;
      return *this;
    }
    n -= static_cast<int>(remaining);
    ++segment_index;
    position = segment_starts[segment_index];
    segment_end = segment_ends[segment_index];
    remaining = segment_end - position;
  }
  position += n;
  return *this;
}

UInt32* ScanLineIter::ahead(int n, UInt32* scratch) const {
  if (segment_index >= segment_count || n < 0) return scratch;
  const long left = segment_end - position;
  if (n < left) return position + n;
  if (segment_index + 1 < segment_count) {
    const long into_next = n - left;
    UInt32* start = segment_starts[segment_index + 1];
    if (into_next < segment_ends[segment_index + 1] - start) return start + into_next;
  }
  return scratch;
}
