// The preferences file on any bytes: whatever was loaded, the file saved from it loads again, with the
// preferences' own reader and with the engine's XML reader.
#include <cstdint>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>

#include "engine/foundation/prefs/xml_file.h"
#include "engine/foundation/xml/xml_document.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::InputFile input(".xml");
  static const std::string saved = input.Sibling("saved.xml");
  const std::string& path = input.Write(data, size);
  const std::wstring wide_path(path.begin(), path.end());
  const std::wstring wide_saved(saved.begin(), saved.end());
  Obx::XmlFile file(wide_path.c_str());
  file.Exists(L"/preferences/general/@version");
  if (file.Save(wide_saved.c_str())) {
    // Loads without a fault: a document, or nothing but a declaration or comments.
    pugi::xml_document again;
    const pugi::xml_parse_status status = again.load_file(saved.c_str(), pugi::parse_full).status;
    if (status != pugi::status_ok && status != pugi::status_no_document_element) std::abort();
    // A document with a root element is well-formed for the engine's own XML reader too.
    if (status == pugi::status_ok) {
      Ombrix::Tinvolo::Utility::XML::Document document;
      if (!document.load(TKdStringUTF8(saved.c_str()))) std::abort();
    }
  }
  return 0;
}
