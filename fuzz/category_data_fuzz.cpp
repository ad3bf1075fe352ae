// The category data reader and the variant key decoding on any bytes.
#include <cstdint>
#include <cstdio>

#include "engine/brush/definition/category_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  unsigned char stored[256] = {};
  if (open_category_data_from_XML(file, stored, "CategoryData.xml")) {
    unsigned char key[256] = {};
    decode_category_key(stored, key);
    encode_category_key(key);
  }
  std::fclose(file);
  return 0;
}
