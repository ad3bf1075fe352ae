#include "engine/foundation/toolbox/toolbox_memory.h"

#include <cstdlib>

Ptr NewPtr(SInt32 size) {
  if (size < 0) return nullptr;
  // malloc(0) may answer null; every successful request gets a distinct block.
  return static_cast<Ptr>(std::malloc(size == 0 ? 1 : static_cast<size_t>(size)));
}

void DisposePtr(Ptr p) { std::free(p); }

Handle NewHandle(SInt32 size) {
  auto master = static_cast<Handle>(std::malloc(sizeof(Ptr)));
  if (master == nullptr) return nullptr;
  *master = NewPtr(size);
  return master;
}

void DisposeHandle(Handle h) {
  if (h == nullptr) return;
  DisposePtr(*h);
  std::free(h);
}
