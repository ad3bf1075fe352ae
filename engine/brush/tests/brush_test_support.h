// Helpers of the brush definition tests: fixture files, editing one attribute of a document, reading a
// document from memory with the engine's alert lines kept out of the test output.
#pragma once

#include "engine/brush/definition/brush_definition.h"
#include "engine/foundation/diagnostics/alerts.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace brush_test {

inline std::string DataPath(std::string const& name) {
  return std::string(TINVOLO_SOURCE_ROOT) + "/engine/brush/tests/data/" + name;
}

inline std::string ReadText(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::string Complete() { return ReadText(DataPath("complete_brush.xml")); }
inline std::string RequiredOnly() { return ReadText(DataPath("required_only_brush.xml")); }

// The document with the value of attribute `name` replaced (every occurrence; names are unique).
inline std::string WithValue(std::string const& xml, std::string const& name, std::string const& value) {
  const std::regex re("(\\s)" + name + "=\"[^\"]*\"");
  std::string replacement = "$1" + name + "=\"";
  for (char c : value) replacement += c == '$' ? std::string("$$") : std::string(1, c);
  replacement += "\"";
  return std::regex_replace(xml, re, replacement);
}

// The document without attribute `name`.
inline std::string Without(std::string const& xml, std::string const& name) {
  return std::regex_replace(xml, std::regex("\\s" + name + "=\"[^\"]*\""), "");
}

// The document with `text` inserted right after the opening tag of the root.
inline std::string AfterRoot(std::string const& xml, std::string const& text) {
  std::string s = xml;
  const std::string root = "<tinvolo-brush-definition>";
  s.insert(s.find(root) + root.size(), text);
  return s;
}

inline void Quiet(char const*) {}

// Reads the document into def; the reader's final state goes to state.
inline bool Read(std::string const& xml, BrushDefinition& def, TBrushDefinitionParserState& state) {
  set_diagnostic_sink(Quiet);
  std::istringstream in(xml);
  const bool ok = def.open_from_XML(in, "test.xml", &state);
  set_diagnostic_sink(nullptr);
  return ok;
}

}  // namespace brush_test
