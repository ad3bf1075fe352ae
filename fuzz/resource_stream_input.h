// How the resource stream fuzz target reads its input, shared with the unit test that replays the
// regression inputs. Bytes 0-3: the type sought; 4-5: its id (big-endian); 6: which outs are given (bit 0
// the name, bit 1 the data offset, bit 2 the data size); 7: the resource area's offset in the stream (0:
// no area); the rest is the stream. The search runs for that type and id, then for the type and id of the
// area's first record, so that a record is found and converted whatever its type. The data arrive in an
// exact-size handle, so that a conversion past the data is caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/readers/resources/resource_stream.h"

namespace fuzz {

struct ResourceSearchResult {
  int found = 0;               // records found (0 to 2)
  bool stream_usable = true;   // the stream's error state was clear after every search
  bool within_stream = true;   // every record found lies within the stream
  bool name_within = true;     // every name's length byte counts only characters that were read
};

inline void SearchResourceOnce(RIFF_IO_Block* block, std::istringstream& in, size_t stream_size, OSType type,
                               SInt16 id, uint8_t outs, ResourceSearchResult* result) {
  UInt8 name[kResourceNameBytes];
  name[0] = 0xFF;
  SInt32 offset = -1, size = -1;
  Handle h = ri_GetResource(block, type, id, (outs & 1) ? name : nullptr, (outs & 2) ? &offset : nullptr,
                            (outs & 4) ? &size : nullptr);
  if (!in.good()) result->stream_usable = false;
  if (h == nullptr) return;
  ++result->found;
  if ((outs & 2) && (offset < kResourceHeaderBytes || static_cast<size_t>(offset) > stream_size))
    result->within_stream = false;
  if ((outs & 4) && (size < 0 || static_cast<size_t>(size) > stream_size)) result->within_stream = false;
  if ((outs & 7) == 7 && static_cast<size_t>(offset) + static_cast<size_t>(size) > stream_size)
    result->within_stream = false;
  if ((outs & 3) == 3 && name[0] > 0 && static_cast<size_t>(name[0]) + 1 + kResourceHeaderBytes > static_cast<size_t>(offset))
    result->name_within = false;
  DisposeHandle(h);
}

inline ResourceSearchResult SearchResourceInput(const uint8_t* data, size_t size) {
  ResourceSearchResult result;
  if (size < 8) return result;
  const OSType type = static_cast<OSType>(data[0]) << 24 | static_cast<OSType>(data[1]) << 16 |
                      static_cast<OSType>(data[2]) << 8 | data[3];
  const auto id = static_cast<SInt16>(data[4] << 8 | data[5]);
  const uint8_t outs = data[6];
  const size_t stream_size = size - 8;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 8, stream_size));
  RIFF_IO_Block block{data[7], &in, 0};
  SearchResourceOnce(&block, in, stream_size, type, id, outs, &result);

  const size_t first = data[7];
  if (first != 0 && first + kResourceHeaderBytes <= stream_size) {
    const uint8_t* header = data + 8 + first;
    const OSType first_type = static_cast<OSType>(header[4]) << 24 | static_cast<OSType>(header[5]) << 16 |
                              static_cast<OSType>(header[6]) << 8 | header[7];
    const auto first_id = static_cast<SInt16>(header[8] << 8 | header[9]);
    SearchResourceOnce(&block, in, stream_size, first_type, first_id, outs, &result);
  }
  return result;
}

}  // namespace fuzz
