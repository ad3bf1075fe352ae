/*
 * Hands out the address just past a hidden size header, so a block must go back through SMmfree,
 * which steps back to the real start.
 */
#include "engine/foundation/toolbox/sm_memory.h"

#include <cstring>

#include "engine/foundation/toolbox/toolbox_memory.h"

SMmemoryPrepProc sm_memory_prep = nullptr;

char* SMmalloc(SInt32 n) {
  constexpr SInt32 header = static_cast<SInt32>(kSMmallocHeaderBytes);
  // The upper bound keeps n + header from overflowing SInt32.
  if (n < 0 || n > INT32_MAX - header) return nullptr;
  if (sm_memory_prep != nullptr) sm_memory_prep(static_cast<unsigned long long>(n) + kSMmallocHeaderBytes);
  char* block = NewPtr(n + header);
  if (block == nullptr) return nullptr;
  const SInt32 size = n;
  std::memcpy(block + kSMmallocHeaderBytes - sizeof size, &size, sizeof size);
  return block + kSMmallocHeaderBytes;
}

void SMmfree(char* p) {
  if (p == nullptr) return;
  DisposePtr(p - kSMmallocHeaderBytes);
}
