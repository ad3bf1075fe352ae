// Writing a height into a depth word: the low 16 bits take the value clamped to 0 ... 65535, the upper 16
// bits stay.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/foundation/types.h"

inline void put_height(UInt32& word, int64_t h) {
  word = (word & 0xFFFF0000u) | static_cast<UInt32>(std::clamp<int64_t>(h, 0, 65535));
}
