// Mosaic hooks and the variable-length record table behind them.
//
// Mosaics are never made in this system, but the engine's start-up still builds the mosaic record table
// (`mostab`): one chunk taken from the application's allocator, which owns the block and frees it after
// the painting. A chunk block holds, in order: (the first chunk only) a copy of the table header, the
// chunk header, a bitmap of used record descriptors (one bit each, bit i in byte i/8 from the low bit),
// the descriptors, and the data area. Sizes are computed from the records' own sizes, with the bitmap
// rounded up so that the descriptors after it are aligned.
#pragma once

#include <cstddef>

#include "engine/foundation/toolbox/queue.h"
#include "engine/foundation/types.h"

class canvas;
struct pyramid;
struct vlr_tab;

// A record descriptor: its place in its chunk's free ring, its size and its data.
struct vlr_record {
  queue link;
  SInt32 size;
  Ptr data;
};

struct vlr_chunk {
  queue link;         // in the table's ring of chunks
  queue freeRecords;  // ring of free record descriptors
  vlr_record* records;
  UInt8* bitmap;
  vlr_tab* owner;
  void* block;  // the allocated block, for release
  Ptr data;
};

struct vlr_tab {
  SInt32 chunkDataBytes;   // size of each chunk's data area
  SInt32 recordsPerChunk;  // record descriptors per chunk
  vlr_chunk* currentChunk;
  vlr_record* currentRecord;
  queue chunks;            // head of the ring of chunks
  SInt32 chunksLeft;       // chunks that may still be allocated
};

// The mosaic record table, made at start-up; nothing else uses it.
extern vlr_tab* mostab;

// Bytes of the bitmap of a chunk with `records` descriptors.
std::size_t vlr_bitmap_bytes(SInt32 records);
// Bytes of a chunk block; the first chunk also carries the table header.
std::size_t vlr_chunk_block_bytes(SInt32 dataBytes, SInt32 records, bool first);

// A new table with one chunk and 2147483647 chunks left before it (2147483646 after); null when the
// first chunk cannot be allocated.
vlr_tab* init_vlrtab(SInt32 dataBytes, SInt32 records);
// Adds a chunk to the table: for the first chunk the header is copied to the start of the block and
// `*out` receives the copy, which is the table from then on. The chunk's only free record covers its
// whole data area and becomes the current record. False when the picture memory has no room or the
// application gives no block (the table is unchanged then).
bool alloc_xchunk(vlr_tab* header, bool first, vlr_tab** out);
// mostab = a table of 60000 data bytes and 300 records per chunk.
void init_mosaic_allocation();

// Sets bit (n mod 8) of byte n / 8.
void mossetbit(UInt8* bits, SInt16 n);

// Mosaic records are never made: these release and read nothing.
void free_mosaic_tile(void* record);
void free_mosaic_attributes(void* record);
// Reads nothing; answers 0.
SInt32 unpack_mosaic_tiles(canvas* c, const UInt8** cursor, SInt32 length);

// Image pyramids of plug-in layers are never made.
void dispose_pyramid(pyramid* p);
