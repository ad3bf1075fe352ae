// The resource area of a native document: tagged records one after the other, all integers big-endian.
//
// Record layout (bytes):
//   0   4  record length: the whole record, this header included; 0 ends the list
//   4   4  type, a four-character code
//   8   2  id, signed
//  10   2  reserved
//  12   4  data size
//  16   2  name length, signed (0 or less: no name)
//  18      name (a length-prefixed string), then data (big-endian, laid out by the type), then padding
//
// The search for a resource ends, with no result, at a record length of 0, at the end of the stream, and
// at a record that cannot be whole: one whose length is smaller than its header, name and data, or that
// runs past the end of the stream. No record can therefore ask for more data than the stream holds.
#pragma once

#include <iosfwd>

#include "engine/foundation/types.h"

class canvas;

inline constexpr SInt32 kResourceHeaderBytes = 18;
// A name out holds a length-prefixed name of up to 255 characters.
inline constexpr SInt32 kResourceNameBytes = 256;

// The header's fields, in the stream's order or, after swap_resource_header, the host's.
struct resource_header {
  UInt32 record_length = 0;
  OSType type = 0;
  SInt16 id = 0;
  SInt16 reserved = 0;
  UInt32 data_size = 0;
  SInt16 name_length = 0;
};

// The reader's view of a native document. The stream must be able to seek (the engine's are files).
struct RIFF_IO_Block {
  SInt32 resource_offset = 0;     // of the resource area from the base; 0: the document has none
  std::istream* stream = nullptr;
  SInt32 base_offset = 0;         // of the document in the stream
};

// Stands in for canvas::main_buffer while a resource's memory is prepared and while mosaic tiles are
// unpacked; nothing sets it, so it is null then.
extern canvas* riff_main_buffer;

// Converts the header's integer fields (record length, type, id, data size, name length) from the
// stream's big-endian order to the host's, in place.
void swap_resource_header(resource_header* header);

// The data of the first record of that type and id, from the start of the resource area, as a new handle
// of data-size bytes that the caller owns, converted to host order when the type is in gl_AppResType.
// Null when there is no such record, the document has no resource area, the stream ends or fails, or the
// handle cannot be had. Outs, each optional: the record's name (name_out holds kResourceNameBytes; its
// first byte is 0 when the record has none; a longer name is cut, its length byte never counting more
// characters than were read), the stream position of the first data byte, and the data size (0 without a
// result). The stream's error state is cleared on every return, so a failed search leaves it usable.
Handle ri_GetResource(RIFF_IO_Block* block, OSType type, SInt16 id, UInt8* name_out, SInt32* data_offset_out,
                      SInt32* data_size_out = nullptr);
