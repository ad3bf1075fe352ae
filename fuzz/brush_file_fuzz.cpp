// The brush definition reader (the brush file check reads a file as the engine does) on any bytes.
#include <cstdint>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/definition/brush_file_check.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::InputFile input(".xml");
  BrushDefinition definition{};
  const BrushFileCheck check = check_brush_file(input.Write(data, size), &definition);
  format_brush_file_check("input.xml", check);
  return 0;
}
