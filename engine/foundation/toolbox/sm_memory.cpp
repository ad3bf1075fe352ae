#include "engine/foundation/toolbox/sm_memory.h"

#include <cstring>

#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/rip_memory.h"

char* SMmalloc(SInt32 n) {
  constexpr SInt32 header = static_cast<SInt32>(kSMmallocHeaderBytes);
  if (n < 0 || n > INT32_MAX - header) return nullptr;
  RIP_memory_prep(static_cast<unsigned long long>(n) + kSMmallocHeaderBytes);  // answer not needed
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
