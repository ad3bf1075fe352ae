/*
 * Takes two blocks from the application's allocator, which must be installed before riff_init runs
 * or it returns false.
 */
#include "engine/readers/files/resource_dictionaries.h"

#include "engine/core/app_callbacks.h"

void* dictionary = nullptr;
void* h_tree = nullptr;

bool riff_init() {
  if (dozovAllocateMemoryFromApp == nullptr) return false;
  dictionary = dozovAllocateMemoryFromApp(kDictionaryBytes);
  h_tree = dozovAllocateMemoryFromApp(kHuffmanTreeBytes);
  return dictionary != nullptr && h_tree != nullptr;
}
