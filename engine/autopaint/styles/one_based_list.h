// A fixed-room list of style records addressed 1-based: index i is record i - 1.
#pragma once

#include "engine/foundation/types.h"

template <class Record, int Capacity>
class OneBasedList {
 public:
  static constexpr int kCapacity = Capacity;

  // Appends a copy at count + 1; false (nothing changes) when the list is full.
  bool append(const Record& record) {
    if (count < 0 || count >= kCapacity) return false;
    styles[count] = record;
    ++count;
    return true;
  }
  // The record with the 1-based index, or null outside 1 to count.
  const Record* at(SInt16 index) const {
    if (index < 1 || index > count) return nullptr;
    return &styles[index - 1];
  }

  SInt16 count = 0;
  Record styles[Capacity];
};
