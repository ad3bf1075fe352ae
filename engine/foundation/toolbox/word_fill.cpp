#include "engine/foundation/toolbox/word_fill.h"

#include <algorithm>

void longfilllong(void* p, SInt32 count, SInt32 value) {
  if (count <= 0) return;
  // Most words filled come in whole tiles of constant colour: eight vector stores a round keep the
  // stores, not the loop, the limit.
  SInt32* words = static_cast<SInt32*>(p);
#pragma GCC unroll 8
  for (SInt32 i = 0; i < count; ++i) words[i] = value;
}

void filllong(void* p, UInt32 count, SInt32 value) { std::fill_n(static_cast<SInt32*>(p), count, value); }
