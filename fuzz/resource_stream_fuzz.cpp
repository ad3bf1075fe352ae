// The resource search over any stream: one search for a given type and id, one for the area's first
// record. A record found must lie within the stream, and the stream must stay usable.
#include <cstdint>
#include <cstdlib>

#include "fuzz/resource_stream_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::ResourceSearchResult result = fuzz::SearchResourceInput(data, size);
  if (!result.stream_usable || !result.within_stream || !result.name_within) std::abort();
  return 0;
}
