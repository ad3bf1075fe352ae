#include "engine/foundation/toolbox/word_fill.h"

#include <algorithm>

void longfilllong(void* p, SInt32 count, SInt32 value) {
  if (count <= 0) return;
  std::fill_n(static_cast<SInt32*>(p), count, value);
}

void filllong(void* p, UInt32 count, SInt32 value) { std::fill_n(static_cast<SInt32*>(p), count, value); }
