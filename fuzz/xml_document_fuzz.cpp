// The event XML document reader on any bytes.
#include <cstdint>

#include "engine/foundation/xml/xml_document.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::InputFile input(".xml");
  Ombrix::Tinvolo::Utility::XML::Document document;
  document.load(TKdStringUTF8(input.Write(data, size).c_str()));
  return 0;
}
