#include "engine/brush/definition/brush_file_check.h"

#include "engine/brush/definition/category_data.h"

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

BrushFileCheck check_brush_file(std::string const& path, BrushDefinition* out) {
  BrushFileCheck check;
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    check.error.detail = "the file cannot be opened";
    return check;
  }
  check.opened = true;
  BrushDefinition scratch;
  BrushDefinition& def = out != nullptr ? *out : scratch;
  TBrushDefinitionParserState state;
  check.ok = def.open_from_XML(stream, path.c_str(), &state);
  check.error = state.first_error;
  if (!check.ok && check.error.code < 0) check.error.detail = "the file cannot be read";
  return check;
}

BrushFileCheck check_category_data_file(std::string const& path) {
  BrushFileCheck check;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    check.error.detail = "the file cannot be opened";
    return check;
  }
  check.opened = true;
  unsigned char key[256] = {};
  check.ok = open_category_data_from_XML(file.get(), key, path.c_str());
  if (!check.ok) check.error.detail = "no current variant could be read";
  return check;
}

bool is_category_data_path(std::string const& path) {
  static const std::string kName = "CategoryData.xml";
  if (path.size() < kName.size() || path.compare(path.size() - kName.size(), kName.size(), kName) != 0) return false;
  return path.size() == kName.size() || path[path.size() - kName.size() - 1] == '/';
}

char const* brush_file_error_text(SInt16 code) {
  switch (code) {
    case 0: return "the XML does not parse";
    case 4: return "no parameter element was read, or the last one had an error";
    case 5: return "a boolean is neither \"True\" nor \"False\"";
    case 6: return "the attribute does not belong to its element";
    case 17: return "unknown dab type";
    case 18: return "unknown dab flag";
    case 19: return "text left after the dab flags";
    case 20: return "unknown brush source";
    case 21: return "a character other than a digit after \"Plugin-\" in the stroke type";
    case 22: return "a plug-in stroke number above 100";
    case 23: return "unknown stroke type";
    case 24: return "a character other than a digit after \"Plugin-\" in the pen type";
    case 25: return "a plug-in pen number above 100";
    case 26: return "unknown pen type";
    case 27: return "unknown liquid ink type";
    case 28: return "unknown behavior flag";
    case 29: return "text left after the behavior flags";
    case 30: return "unknown pen control flag";
    case 31: return "text left after the pen control flags";
    case 32: return "unknown profile";
    case 33: return "unknown impasto draw method";
    case 34: return "unknown impasto draw-to flag";
    case 35: return "text left after the impasto draw-to flags";
    case 36: return "unknown colour variability type";
    case 37: return "unknown animator";
    case 38: return "unknown clone type";
    case 39: return "unknown clone flag";
    case 40: return "text left after the clone flags";
    case 41: return "a hex block holds a character other than 0-9 and A-F, or ends early";
    case 42: return "a hex block goes on after its 44 bytes";
    case 43: return "a four-character code has fewer than four characters from 32 to 126";
    case 44: return "a four-character code has more than four characters";
    case 45: return "unknown brush control flag";
    case 46: return "text left after the brush control flags";
    case 47: return "unknown second brush control flag";
    case 48: return "text left after the second brush control flags";
    case 49: return "a colour is not \"(r,g,b)\" with components 0 to 255";
    case 50: return "a real's exponent exceeds 35";
    case 51: return "a real is malformed (or a radius is not above 0)";
    case 52: return "an integer lies outside -32768 to 32767";
    case 53: return "an integer is malformed";
    case 54: return "a required attribute is missing";
    default: return "unknown error";
  }
}

std::string format_brush_file_check(std::string const& path, BrushFileCheck const& check) {
  std::string line = path;
  if (check.ok) {
    line.append(": ok");
    return line;
  }
  BrushDefinitionError const& e = check.error;
  if (e.line > 0) line.append(":").append(std::to_string(e.line));
  line.append(": error");
  if (e.code >= 0) {
    line.append(" ").append(std::to_string(e.code));
    line.append(" (").append(brush_file_error_text(e.code)).append(")");
  }
  if (!e.element.empty()) line.append(" in element \"").append(e.element).append("\"");
  if (!e.attribute.empty()) line.append(", attribute \"").append(e.attribute).append("\"");
  if (!e.detail.empty()) line.append(": ").append(e.detail);
  return line;
}
