// How the byte swapper fuzz target reads its input, shared with the unit test that replays the regression
// inputs. Byte 0: bit 0 the direction (set: to host), bit 1 the index form. Index form: byte 1 is the
// index (past the table too), the data follow; tag form: bytes 1-4 are the tag, the data follow. The data
// are converted in an exact-size copy, so that a conversion past them is caught.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

#include "engine/readers/resources/resource_byte_order.h"

namespace fuzz {

struct ByteSwapResult {
  bool permutation = true;  // the conversion only moved bytes of the data among themselves
  bool changed = false;
};

inline ByteSwapResult SwapBytesInput(const uint8_t* data, size_t size) {
  ByteSwapResult result;
  if (size < 2) return result;
  const unsigned direction = data[0] & 1;
  const bool index_form = (data[0] & 2) != 0;
  const size_t head = index_form ? 2 : 5;
  if (size < head) return result;
  const size_t n = size - head;
  auto bytes = std::make_unique<uint8_t[]>(n);
  std::copy(data + head, data + size, bytes.get());
  char* record = reinterpret_cast<char*>(bytes.get());
  if (index_form) {
    ByteSwapper(direction, static_cast<UInt16>(data[1]), static_cast<UInt32>(n), record);
  } else {
    const OSType tag = static_cast<OSType>(data[1]) << 24 | static_cast<OSType>(data[2]) << 16 |
                       static_cast<OSType>(data[3]) << 8 | data[4];
    ByteSwapper(direction, tag, static_cast<UInt32>(n), record);
  }
  result.changed = !std::equal(bytes.get(), bytes.get() + n, data + head);
  // Every byte value occurs as often as before.
  std::ptrdiff_t counts[256] = {};
  for (size_t i = 0; i < n; ++i) ++counts[data[head + i]], --counts[bytes[i]];
  result.permutation = std::all_of(std::begin(counts), std::end(counts), [](std::ptrdiff_t c) { return c == 0; });
  return result;
}

}  // namespace fuzz
