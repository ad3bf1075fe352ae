/*
 * Builds record tables whose chunks each occupy one block from the application's allocator.
 * layout_of computes the offsets for both the size query and alloc_xchunk, so the two agree.
 * init_vlrtab starts with a header on the stack; alloc_xchunk copies it into the first block, and
 * that copy is the table from then on. The application's allocator must be set before
 * init_mosaic_allocation runs, or mostab is null.
 */
#include "engine/panels/mosaic_table.h"

#include <climits>
#include <cstring>
#include <new>

#include "engine/core/app_callbacks.h"
#include "engine/picture/database/rip_memory.h"

vlr_tab* mostab = nullptr;

namespace {

// Integer division drops the remainder: round_up(38, 4) is 41 / 4 * 4 = 40.
constexpr std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// Offsets inside a chunk block; each part starts aligned for what it holds.
struct chunk_layout {
  std::size_t chunk;
  std::size_t bitmap;
  std::size_t records;
  std::size_t data;
  std::size_t total;
};

chunk_layout layout_of(SInt32 dataBytes, SInt32 records, bool first) {
  chunk_layout l{};
  l.chunk = first ? round_up(sizeof(vlr_tab), alignof(vlr_chunk)) : 0;
  l.bitmap = l.chunk + sizeof(vlr_chunk);
  l.records = l.bitmap + vlr_bitmap_bytes(records);
  l.data = l.records + sizeof(vlr_record) * static_cast<std::size_t>(records);
  l.total = l.data + static_cast<std::size_t>(dataBytes);
  return l;
}

}  // namespace

std::size_t vlr_bitmap_bytes(SInt32 records) {
  // One bit per descriptor, rounded up to whole 32-bit words and to the descriptors' alignment.
  const std::size_t bytes = (static_cast<std::size_t>(records) + 7) / 8;
  // For 300 records, 307 / 8 gives 38 bytes, which become 40; that is also a multiple of 8, so
  // 8-byte aligned descriptors can follow directly.
  return round_up(round_up(bytes, 4), alignof(vlr_record));
}

std::size_t vlr_chunk_block_bytes(SInt32 dataBytes, SInt32 records, bool first) {
  return layout_of(dataBytes, records, first).total;
}

bool alloc_xchunk(vlr_tab* header, bool first, vlr_tab** out) {
  if (!header || header->recordsPerChunk < 1 || header->chunkDataBytes < 0) return false;
  const chunk_layout l = layout_of(header->chunkDataBytes, header->recordsPerChunk, first);
  // The allocator takes a signed 32-bit size, so a larger total is refused before the cast below
  // could change it.
  if (l.total > static_cast<std::size_t>(INT32_MAX)) return false;
  if (!RIP_memory_prep(l.total)) return false;
  if (!dozovAllocateMemoryFromApp) return false;
  auto* block = static_cast<UInt8*>(dozovAllocateMemoryFromApp(static_cast<SInt32>(l.total)));
  if (!block) return false;

  auto* chunk = new (block + l.chunk) vlr_chunk();
  if (first) {
    vlr_tab* copy = new (block) vlr_tab(*header);
    if (out) *out = copy;
    header = copy;
    // The copied links still refer to the caller's header, so the ring must be started afresh in
    // the copy before the chunk joins it.
    initqueue(&header->chunks);
    insqueue(&header->chunks, &chunk->link);
  } else {
    // Inserts behind the ring's first chunk: the second chunk lands at the end, a third between
    // the first and the second.
    insqueue(header->chunks.next, &chunk->link);
  }

  chunk->owner = header;
  chunk->block = block;
  chunk->bitmap = block + l.bitmap;
  chunk->records = reinterpret_cast<vlr_record*>(block + l.records);
  chunk->data = reinterpret_cast<Ptr>(block + l.data);
  std::memset(chunk->bitmap, 0, l.records - l.bitmap);
  chunk->bitmap[0] |= 1;  // descriptor 0 is in use

  vlr_record* record = new (chunk->records) vlr_record();
  record->size = header->chunkDataBytes;
  record->data = chunk->data;
  initqueue(&chunk->freeRecords);
  insqueue(&chunk->freeRecords, &record->link);

  header->currentChunk = chunk;
  header->currentRecord = record;
  header->chunksLeft -= 1;
  return true;
}

vlr_tab* init_vlrtab(SInt32 dataBytes, SInt32 records) {
  vlr_tab header{};
  header.chunkDataBytes = dataBytes;
  header.recordsPerChunk = records;
  header.chunksLeft = 2147483647;
  initqueue(&header.chunks);
  vlr_tab* table = nullptr;
  if (!alloc_xchunk(&header, true, &table)) return nullptr;
  return table;
}

void init_mosaic_allocation() { mostab = init_vlrtab(60000, 300); }

// Bit 9 is mask 1 << 1 in byte 1. Other bits are kept; n must not be negative and must lie within
// the array.
void mossetbit(UInt8* bits, SInt16 n) { bits[n / 8] |= static_cast<UInt8>(1u << (n % 8)); }

void free_mosaic_tile(void*) {}

void free_mosaic_attributes(void*) {}

SInt32 unpack_mosaic_tiles(canvas*, const UInt8**, SInt32) { return 0; }

void dispose_pyramid(pyramid*) {}
