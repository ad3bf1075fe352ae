/*
 * Finds one record in a big-endian resource area by walking the headers from the start, then loads
 * its data into a new handle. Each header is converted to host order before its lengths are
 * compared with the stream's end, and only a matching record that passes is allocated and read.
 * Positions are absolute and 64-bit, so the data can be reached whether or not the name was read.
 * The public entry point clears the stream's error state after the search, which lets one failed
 * lookup be followed by another.
 */
#include "engine/readers/resources/resource_stream.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>

#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/rip_memory.h"
#include "engine/picture/model/picture_model.h"
#include "engine/readers/resources/resource_byte_order.h"
#include "engine/readers/resources/resource_tags.h"

canvas* riff_main_buffer = nullptr;

void swap_resource_header(resource_header* header) {
  ASI_ByteSwapLONG(&header->record_length);
  ASI_ByteSwapLONG(&header->type);
  ASI_ByteSwapWORD(&header->id);
  ASI_ByteSwapWORD(&header->reserved);
  ASI_ByteSwapLONG(&header->data_size);
  ASI_ByteSwapWORD(&header->name_length);
}

namespace {

// Reads 18 header bytes into the fields as stored; false when the stream cannot give them.
bool read_resource_header(std::istream& in, resource_header* header) {
  char bytes[kResourceHeaderBytes];
  if (!in.read(bytes, kResourceHeaderBytes)) return false;
  // The fields are copied one by one because the stream packs them into 18 bytes, while the struct
  // is padded at its end to keep its 32-bit members aligned.
  std::memcpy(&header->record_length, bytes + 0, 4);
  std::memcpy(&header->type, bytes + 4, 4);
  std::memcpy(&header->id, bytes + 8, 2);
  std::memcpy(&header->reserved, bytes + 10, 2);
  std::memcpy(&header->data_size, bytes + 12, 4);
  std::memcpy(&header->name_length, bytes + 16, 2);
  return true;
}

// Reads the record's name (name_length > 0 bytes at the stream's position) into name_out, cut to what
// name_out holds; the length byte is kept within the characters read.
bool read_resource_name(std::istream& in, SInt16 name_length, UInt8* name_out) {
  name_out[0] = 0;
  if (name_length <= 0) return true;
  const SInt32 kept = std::min<SInt32>(name_length, kResourceNameBytes);
  if (!in.read(reinterpret_cast<char*>(name_out), kept)) return false;
  // A name_length of 5 with a length byte of 9 yields 4, the characters actually read after that
  // byte; a name_length of 300 is cut to 256 bytes, so at most 255 characters.
  name_out[0] = static_cast<UInt8>(std::min<SInt32>(name_out[0], kept - 1));
  return true;
}

// The data of the record whose header was just read (the stream stands after the header), or null.
Handle fetch_resource_data(std::istream& in, const resource_header& header, SInt64 record_start,
                           UInt8* name_out, SInt32* data_offset_out, SInt32* data_size_out) {
  // A negative name length counts as no name, so it cannot pull the data start back into the
  // header.
  const SInt64 name_bytes = std::max<SInt16>(header.name_length, 0);
  if (name_out != nullptr && !read_resource_name(in, header.name_length, name_out)) return nullptr;
  const SInt64 data_start = record_start + kResourceHeaderBytes + name_bytes;
  if (data_start > std::numeric_limits<SInt32>::max() ||
      header.data_size > static_cast<UInt32>(std::numeric_limits<SInt32>::max()))
    return nullptr;  // beyond what a 32-bit offset or handle describes
  const auto size = static_cast<SInt32>(header.data_size);

  canvas* const active = canvas::main_buffer;
  canvas::main_buffer = riff_main_buffer;
  RIP_memory_prep(static_cast<unsigned long long>(size));
  canvas::main_buffer = active;

  Handle data = NewHandle(size);
  // A handle is a pointer to a pointer, so both levels are checked before the data is read through
  // it.
  if (data == nullptr || *data == nullptr) {
    DisposeHandle(data);
    return nullptr;
  }
  // Written before the read, so it means something only when the result is not null; the size out
  // is written on success alone.
  if (data_offset_out != nullptr) *data_offset_out = static_cast<SInt32>(data_start);
  // The absolute seek skips any part of the name left unread. A record of size 0 skips the read
  // and still returns a handle.
  if (!in.seekg(data_start) || (size > 0 && !in.read(*data, size))) {
    DisposeHandle(data);
    return nullptr;
  }
  // A type outside the table, such as "WRAP", stays big-endian and its caller must convert it.
  const int index = app_res_type_index(header.type);
  if (index >= 0) ByteSwapper(kSwapToHost, static_cast<UInt16>(index), header.data_size, *data);
  if (data_size_out != nullptr) *data_size_out = size;
  return data;
}

Handle find_resource(RIFF_IO_Block* block, OSType type, SInt16 id, UInt8* name_out, SInt32* data_offset_out,
                     SInt32* data_size_out) {
  if (block->resource_offset == 0) return nullptr;
  std::istream& in = *block->stream;
  if (!in.seekg(0, std::ios::end)) return nullptr;
  const SInt64 end = in.tellg();
  // Summed in 64 bits, since two 32-bit offsets could overflow together.
  SInt64 position = static_cast<SInt64>(block->base_offset) + block->resource_offset;
  if (end < 0 || position < 0 || position > end) return nullptr;
  in.seekg(position);
  for (;;) {
    resource_header header;
    if (!read_resource_header(in, &header)) return nullptr;
    swap_resource_header(&header);
    if (header.record_length == 0) return nullptr;
    // With a 6-byte name and 4 bytes of data this is 28, so a record length of 30 means 2 bytes of
    // padding. It is never below 18, so each accepted record moves the walk forward and the loop
    // ends.
    const SInt64 whole = SInt64{kResourceHeaderBytes} + std::max<SInt16>(header.name_length, 0) + header.data_size;
    if (header.record_length < whole || header.record_length > end - position) return nullptr;
    if (header.type == type && header.id == id)
      return fetch_resource_data(in, header, position, name_out, data_offset_out, data_size_out);
    position += header.record_length;
    if (!in.seekg(position)) return nullptr;
  }
}

}  // namespace

Handle ri_GetResource(RIFF_IO_Block* block, OSType type, SInt16 id, UInt8* name_out, SInt32* data_offset_out,
                      SInt32* data_size_out) {
  if (data_size_out != nullptr) *data_size_out = 0;
  if (block == nullptr || block->stream == nullptr) return nullptr;
  Handle result = find_resource(block, type, id, name_out, data_offset_out, data_size_out);
  // A read past the end sets the fail bit, which would make the next lookup's seek fail. The
  // position is not restored.
  block->stream->clear();
  return result;
}
