/*
 * Reads a brush definition or a category data file with the engine's own parsers and reports the
 * outcome as a BrushFileCheck, which can then be turned into one line of text. Both checks set
 * `opened` once the file is open and take `ok` from the parser's result, so `opened` without `ok`
 * means that the reading failed, not the path. A negative error code marks a failure that has no
 * numbered reason, and `detail` carries the explanation instead. Nothing is kept between calls.
 */
#include "engine/brush/definition/brush_file_check.h"

#include "engine/brush/definition/category_data.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Lets unique_ptr close the handle on every return path. unique_ptr skips its deleter for a null
// pointer, so fclose never receives the null of a failed fopen.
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
  // With `out` given, the parser works directly on the caller's object and not on a copy, so don't
  // count on its old contents surviving a failed read.
  BrushDefinition& def = out != nullptr ? *out : scratch;
  TBrushDefinitionParserState state;
  check.ok = def.open_from_XML(stream, path.c_str(), &state);
  check.error = state.first_error;
  // Must follow the copy of first_error, which would otherwise overwrite this text. A code of 0 or
  // above means the parser recorded a specific error, and its own detail is kept.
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
  // get() only lends the handle; the unique_ptr still owns it and closes it when the function
  // returns.
  check.ok = open_category_data_from_XML(file.get(), key, path.c_str());
  if (!check.ok) check.error.detail = "no current variant could be read";
  return check;
}

// Looks at the last path component alone and never touches the disk. The match is case-sensitive:
// "a/CategoryData.xml" passes, "a/categorydata.xml" does not.
bool is_category_data_path(std::string const& path) {
  return std::filesystem::path(path).filename() == "CategoryData.xml";
}

// Returns string literals, so the pointer stays valid for the whole run and must not be freed. The
// default case means the result is never null, even for a negative code.
char const* brush_file_error_text(SInt16 code) {
  switch (code) {
    case kErrParser: return "the XML does not parse";
    case kErrStatus: return "no parameter element was read, or the last one had an error";
    case kErrBoolean: return "a boolean is neither \"True\" nor \"False\"";
    case kErrAttributeName: return "the attribute does not belong to its element";
    case kErrDabType: return "unknown dab type";
    case kErrDabFlagName: return "unknown dab flag";
    case kErrDabFlagsLeft: return "text left after the dab flags";
    case kErrBrushSource: return "unknown brush source";
    case kErrStrokePluginDigit: return "a character other than a digit after \"Plugin-\" in the stroke type";
    case kErrStrokePluginRange: return "a plug-in stroke number above 100";
    case kErrStrokeName: return "unknown stroke type";
    case kErrPenPluginDigit: return "a character other than a digit after \"Plugin-\" in the pen type";
    case kErrPenPluginRange: return "a plug-in pen number above 100";
    case kErrPenName: return "unknown pen type";
    case kErrLiquidInk: return "unknown liquid ink type";
    case kErrBehaviorFlagName: return "unknown behavior flag";
    case kErrBehaviorFlagsLeft: return "text left after the behavior flags";
    case kErrPenControlFlagName: return "unknown pen control flag";
    case kErrPenControlFlagsLeft: return "text left after the pen control flags";
    case kErrProfile: return "unknown profile";
    case kErrZDrawingType: return "unknown impasto draw method";
    case kErrZDrawingMaskName: return "unknown impasto draw-to flag";
    case kErrZDrawingMaskLeft: return "text left after the impasto draw-to flags";
    case kErrColorVariability: return "unknown colour variability type";
    case kErrAnimator: return "unknown animator";
    case kErrCloneType: return "unknown clone type";
    case kErrCloneFlagName: return "unknown clone flag";
    case kErrCloneFlagsLeft: return "text left after the clone flags";
    case kErrHexDigit: return "a hex block holds a character other than 0-9 and A-F, or ends early";
    case kErrHexTooLong: return "a hex block goes on after its 44 bytes";
    case kErrResTypeShort: return "a four-character code has fewer than four characters from 32 to 126";
    case kErrResTypeLong: return "a four-character code has more than four characters";
    case kErrBrushControlFlagName: return "unknown brush control flag";
    case kErrBrushControlFlagsLeft: return "text left after the brush control flags";
    case kErrBrushControlFlag2Name: return "unknown second brush control flag";
    case kErrBrushControlFlags2Left: return "text left after the second brush control flags";
    case kErrColor: return "a colour is not \"(r,g,b)\" with components 0 to 255";
    case kErrExponent: return "a real's exponent exceeds 35";
    case kErrReal: return "a real is malformed (or a radius is not above 0)";
    case kErrIntegerRange: return "an integer lies outside -32768 to 32767";
    case kErrInteger: return "an integer is malformed";
    case kErrMissing: return "a required attribute is missing";
    case kErrValueRange: return "a value lies outside the range the brush engine honours";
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
  // Code 0 counts as a real code and is printed; only negative ones are left out, matching the
  // test in check_brush_file.
  if (e.code >= 0) {
    line.append(" ").append(std::to_string(e.code));
    line.append(" (").append(brush_file_error_text(e.code)).append(")");
  }
  if (!e.element.empty()) line.append(" in element \"").append(e.element).append("\"");
  if (!e.attribute.empty()) line.append(", attribute \"").append(e.attribute).append("\"");
  if (!e.detail.empty()) line.append(": ").append(e.detail);
  return line;
}
