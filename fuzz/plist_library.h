// libplist's own reading of an XML property list, written out again by the library: what the store
// reader's value of the same text is held to in its fuzz target.
#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace fuzz {

// The library's tree of `xml` as XML; empty when the library refuses the text.
inline std::string LibraryRewrite(std::string_view xml) {
  plist_t raw = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &raw);
  if (raw == nullptr) return {};
  const std::unique_ptr<void, decltype(&plist_free)> node(raw, &plist_free);
  char* text = nullptr;
  uint32_t length = 0;
  plist_to_xml(raw, &text, &length);
  std::string written(text, length);
  plist_to_xml_free(text);
  return written;
}

}  // namespace fuzz
