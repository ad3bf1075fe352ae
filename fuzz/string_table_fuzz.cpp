// The string table file reader, the substitution entry of a brush file and the embedded display names
// on any bytes.
#include <cstdint>
#include <string>

#include "engine/foundation/strings/string_substitution.h"
#include "engine/foundation/strings/string_table.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::InputFile input(".xml");
  const TKdStringUTF8 path(input.Write(data, size).c_str());
  Ombrix::Tinvolo::Utility::String::Table table;
  table.load(path, true, true);
  short substitution_table = -1;
  short substitution_index = -1;
  CStringSubstitution::getSubstitutionIndex(path, substitution_table, substitution_index);
  std::string display;
  CStringSubstitution::getInstance()->getDisplayString(std::string(reinterpret_cast<const char*>(data), size),
                                                       display);
  return 0;
}
