#include "engine/foundation/toolbox/random_buffer.h"

#include <vector>

namespace {
std::vector<UInt32>& values() {
  static std::vector<UInt32> v;
  return v;
}
}  // namespace

// Nothing reads the buffer yet; its values come from a fixed linear congruential sequence so that filling
// it leaves the engine's random generators untouched.
void RandomBuffer::Init(int count) {
  std::vector<UInt32>& v = values();
  if (!v.empty() || count <= 0) return;
  v.resize(static_cast<size_t>(count));
  UInt32 x = 1;
  for (UInt32& value : v) value = x = x * 1664525u + 1013904223u;
}

int RandomBuffer::Count() { return static_cast<int>(values().size()); }
