// libplist's own reading of an XML property list, written out again by the library: what the store
// reader's value of the same text is held to in its fuzz target.
#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace fuzz {

// Whether `xml` declares no encoding or UTF-8, which is how the library reads every text.
inline bool DeclaresUtf8(std::string_view xml) {
  if (xml.starts_with("\xEF\xBB\xBF")) xml.remove_prefix(3);
  if (!xml.starts_with("<?xml")) return true;
  const std::string_view declaration = xml.substr(0, xml.find("?>"));
  const size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return true;
  std::string_view name = declaration.substr(at + 8);
  const size_t open = name.find_first_of("\"'");
  if (open == std::string_view::npos) return true;
  name.remove_prefix(open + 1);
  name = name.substr(0, name.find_first_of("\"'"));
  std::string lower;
  for (const char c : name) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  return lower == "utf-8" || lower == "utf8";
}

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
