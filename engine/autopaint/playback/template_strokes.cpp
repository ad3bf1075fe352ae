/*
 * Reads the template stroke library, an XML file in the main bundle, and copies a requested stroke
 * into the caller's buffer. The file is read whole and given to expat, whose callbacks share one
 * Parse object: a start tag checks the attributes and opens a stroke, character data gathers as
 * text, and the end tag turns that text into points. The first problem stops the parse and leaves
 * a message, with a line where one applies. The stroke list is then emptied, so callers get the
 * complete library or nothing.
 */
#include "engine/autopaint/playback/template_strokes.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/core/bundle.h"

namespace {

constexpr char kRootElement[] = "template-strokes";
constexpr char kStrokeElement[] = "stroke";
constexpr char kVersion[] = "1";
// Stroke numbers are stored as SInt16; this bound keeps the cast in StartStroke from changing
// them.
constexpr int kLargestNumber = SHRT_MAX;
constexpr Fixed kOne = 0x10000;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A whole number written with digits only, at most `largest`.
bool read_count(const char* text, int largest, int& out) {
  const std::string_view s(text);
  // The empty test also protects s[0] below.
  if (s.empty() || s.size() > 6) return false;
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars accepts a minus sign, so that is refused separately, even for "-0". Comparing the
  // end pointer rejects trailing characters such as "12a", while leading zeros pass: "007" reads
  // as 7. On failure `out` keeps its old value.
  if (ec != std::errc() || end != s.data() + s.size() || s[0] == '-' || value > largest) return false;
  out = value;
  return true;
}

std::string points_text(size_t n) { return std::to_string(n) + (n == 1 ? " point" : " points"); }

// Rounds to the nearest 1/65536, so 1.5 becomes 98304. EndStroke checks the ranges before
// converting, which keeps the result inside Fixed.
Fixed to_fixed(double v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }

struct Parse {
  XML_Parser parser = nullptr;
  std::vector<TemplateStroke>* strokes = nullptr;
  TemplateStrokeError* error = nullptr;
  bool failed = false;
  // 0 before the root element, 1 inside it, 2 inside a stroke.
  int depth = 0;
  bool in_stroke = false;
  int declared = 0;      // points the open stroke declares
  long stroke_line = 0;  // line of the open stroke's start tag
  std::string text;      // the open stroke's point data
  // One flag for each permitted number, 0 included, hence the extra element.
  std::vector<bool> seen = std::vector<bool>(kLargestNumber + 1, false);

  // Only the first failure is kept. Expat may still deliver a few callbacks after XML_StopParser,
  // which is why each callback tests `failed` before doing anything.
  void Fail(long line, std::string message) {
    if (failed) return;
    failed = true;
    error->line = line;
    error->message = std::move(message);
    XML_StopParser(parser, XML_FALSE);
  }
  void Fail(std::string message) { Fail(static_cast<long>(XML_GetCurrentLineNumber(parser)), std::move(message)); }

  std::string StrokeName() const { return "stroke " + std::to_string(strokes->back().number); }

  void StartRoot(const char* name, const char** attributes) {
    if (std::strcmp(name, kRootElement) != 0) return Fail("the library's root element is <" + std::string(name) + ">, not <template-strokes>");
    const char* version = nullptr;
    // Expat passes attributes as alternating names and values ended by a null, so the index moves
    // in twos.
    for (int i = 0; attributes[i] != nullptr; i += 2) {
      if (std::strcmp(attributes[i], "version") == 0)
        version = attributes[i + 1];
      else
        return Fail("<template-strokes> has an unknown attribute \"" + std::string(attributes[i]) + "\"");
    }
    if (version == nullptr) return Fail("<template-strokes> has no version");
    if (std::strcmp(version, kVersion) != 0) return Fail("library version \"" + std::string(version) + "\" is not supported");
  }

  void StartStroke(const char* name, const char** attributes) {
    if (std::strcmp(name, kStrokeElement) != 0) return Fail("unexpected element <" + std::string(name) + ">");
    const char* number = nullptr;
    const char* points = nullptr;
    // The name is optional and defaults to empty, whereas number and points start as null so that
    // their absence can be reported.
    const char* title = "";
    for (int i = 0; attributes[i] != nullptr; i += 2) {
      const std::string_view key(attributes[i]);
      if (key == "number")
        number = attributes[i + 1];
      else if (key == "points")
        points = attributes[i + 1];
      else if (key == "name")
        title = attributes[i + 1];
      else
        return Fail("<stroke> has an unknown attribute \"" + std::string(key) + "\"");
    }
    int n = 0;
    if (number == nullptr) return Fail("a <stroke> has no number");
    if (!read_count(number, kLargestNumber, n))
      return Fail("stroke number \"" + std::string(number) + "\" is not a whole number from 0 to 32767");
    // read_count has limited n to the range of `seen`, so the index is valid.
    if (seen[static_cast<size_t>(n)]) return Fail("stroke " + std::to_string(n) + " appears twice");
    seen[static_cast<size_t>(n)] = true;
    if (points == nullptr) return Fail("stroke " + std::to_string(n) + " does not say how many points it has");
    if (!read_count(points, kMaxTemplateStrokePoints, declared) || declared < 1)
      return Fail("stroke " + std::to_string(n) + ": points \"" + std::string(points) + "\" is not a count from 1 to 1200");
    // The stroke joins the list before its points are known; until its end tag, strokes->back() is
    // the open stroke that EndStroke fills and StrokeName names.
    strokes->push_back(TemplateStroke{static_cast<SInt16>(n), title, {}});
    strokes->back().points.reserve(static_cast<size_t>(declared));
    in_stroke = true;
    stroke_line = static_cast<long>(XML_GetCurrentLineNumber(parser));
    text.clear();
  }

  // The open stroke's text as points: three finite numbers each, x and y within the extent, pressure
  // from 0 to 1, exactly as many as declared.
  void EndStroke() {
    in_stroke = false;
    TemplateStroke& stroke = strokes->back();
    // The text is examined only at the end tag, where expat's own line has moved on, so newlines
    // are counted from the start tag's line to place an error near the offending number.
    long line = stroke_line;
    double value[3];
    int filled = 0;
    size_t i = 0;
    while (i < text.size()) {
      if (is_space(text[i])) {
        if (text[i] == '\n') ++line;
        ++i;
        continue;
      }
      size_t end = i;
      while (end < text.size() && !is_space(text[end])) ++end;
      double v = 0.0;
      const auto [stop, ec] = std::from_chars(text.data() + i, text.data() + end, v);
      // The whole token must be used up, so "1.5x" fails. from_chars also reads "inf" and "nan",
      // which the finite test refuses. The message quotes at most 24 bytes of the token.
      if (ec != std::errc() || stop != text.data() + end || !std::isfinite(v))
        return Fail(line, StrokeName() + ": \"" + text.substr(i, std::min<size_t>(end - i, 24)) + "\" is not a number");
      i = end;
      // Numbers collect in threes as x, y and pressure: "10 20 0.5" becomes 655360, 1310720 and
      // 32768 in 16.16.
      value[filled++] = v;
      if (filled < 3) continue;
      filled = 0;
      // The number of the point just completed, counted from 1. It is compared before the point is
      // stored, so a stroke declaring 2 points fails at its third and never outgrows the reserved
      // space.
      const size_t k = stroke.points.size() + 1;
      if (static_cast<int>(k) > declared)
        return Fail(line, StrokeName() + " holds more than the " + points_text(static_cast<size_t>(declared)) + " it declares");
      if (std::fabs(value[0]) > kMaxTemplateStrokeExtent || std::fabs(value[1]) > kMaxTemplateStrokeExtent)
        return Fail(line, StrokeName() + ": point " + std::to_string(k) + " lies more than 4096 pixels out");
      if (value[2] < 0.0 || value[2] > 1.0)
        return Fail(line, StrokeName() + ": the pressure of point " + std::to_string(k) + " is not from 0 to 1");
      BrushSavePnt p{};
      p.x = to_fixed(value[0]);
      p.y = to_fixed(value[1]);
      p.pressure = to_fixed(value[2]);
      p.wheel = kOne;
      stroke.points.push_back(p);
    }
    // Catches leftover numbers: seven of them make two points and leave one over.
    if (filled != 0) return Fail(StrokeName() + " ends in the middle of a point");
    if (static_cast<int>(stroke.points.size()) != declared)
      return Fail(StrokeName() + " declares " + points_text(static_cast<size_t>(declared)) + " but holds " +
                  std::to_string(stroke.points.size()));
  }

  // Static because expat takes plain function pointers; `data` is the Parse registered with
  // XML_SetUserData.
  static void OnStart(void* data, const char* name, const char** attributes) {
    auto* self = static_cast<Parse*>(data);
    if (self->failed) return;
    if (self->depth == 0)
      self->StartRoot(name, attributes);
    else if (self->depth == 1)
      self->StartStroke(name, attributes);
    else
      self->Fail("unexpected element <" + std::string(name) + "> inside a stroke");
    ++self->depth;
  }
  static void OnEnd(void* data, const char*) {
    auto* self = static_cast<Parse*>(data);
    if (self->failed) return;
    --self->depth;
    // Back at depth 1, the element just closed was a child of the root, so its text is complete.
    if (self->depth == 1 && self->in_stroke) self->EndStroke();
  }
  static void OnText(void* data, const char* bytes, int length) {
    auto* self = static_cast<Parse*>(data);
    if (self->failed) return;
    if (self->in_stroke) {
      // Expat may deliver one run of text in several pieces, even splitting a number, so pieces
      // are joined here and read only at the end tag.
      self->text.append(bytes, static_cast<size_t>(length));
      return;
    }
    for (int i = 0; i < length; ++i)
      if (!is_space(bytes[i])) return self->Fail("text outside a stroke");
  }
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool parse_template_strokes(const char* bytes, size_t size, std::vector<TemplateStroke>& strokes,
                            TemplateStrokeError& error) {
  strokes.clear();
  error = TemplateStrokeError{};
  // Checked before parsing, which also keeps the later cast of size to int in range.
  if (size > kMaxTemplateStrokeLibraryBytes) {
    error.message = "the library is larger than 4 MiB";
    return false;
  }
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr), &XML_ParserFree);
  if (!parser) {
    error.message = "no memory to read the library";
    return false;
  }
  Parse state;
  state.parser = parser.get();
  state.strokes = &strokes;
  state.error = &error;
  // Parameter entities, and with them an external DTD subset, are not processed.
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), &Parse::OnStart, &Parse::OnEnd);
  XML_SetCharacterDataHandler(parser.get(), &Parse::OnText);
  const bool parsed = XML_Parse(parser.get(), bytes, static_cast<int>(size), XML_TRUE) == XML_STATUS_OK;
  // A stop requested by Fail also makes XML_Parse report an error; testing `failed` keeps the
  // specific message from being replaced by expat's general one.
  if (!parsed && !state.failed) {
    error.line = static_cast<long>(XML_GetCurrentLineNumber(parser.get()));
    error.message = std::string("not well-formed XML (") + XML_ErrorString(XML_GetErrorCode(parser.get())) + ")";
  }
  if (parsed && !state.failed) return true;
  // Drops the strokes accepted before the failure, including a half-filled last one.
  strokes.clear();
  return false;
}

bool read_template_strokes(const std::string& path, std::vector<TemplateStroke>& strokes, TemplateStrokeError& error) {
  strokes.clear();
  error = TemplateStrokeError{};
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error.message = std::string("cannot be opened (") + std::strerror(errno) + ")";
    return false;
  }
  std::string bytes;
  char block[16384];
  for (;;) {
    const size_t got = std::fread(block, 1, sizeof block, file.get());
    if (std::ferror(file.get()) != 0) {
      error.message = std::string("cannot be read (") + std::strerror(errno) + ")";
      return false;
    }
    bytes.append(block, got);
    // Tested after every block, so reading an oversized file ends at most one block past the
    // limit.
    if (bytes.size() > kMaxTemplateStrokeLibraryBytes) {
      error.message = "the library is larger than 4 MiB";
      return false;
    }
    // With read errors already ruled out, a short block means the end of the file.
    if (got < sizeof block) break;
  }
  return parse_template_strokes(bytes.data(), bytes.size(), strokes, error);
}

std::string format_template_stroke_error(const std::string& path, const TemplateStrokeError& error) {
  // A line of 0 or less marks a problem tied to no line, such as a file that cannot be opened;
  // otherwise the result looks like "path:12: message".
  if (error.line <= 0) return path + ": " + error.message;
  return path + ":" + std::to_string(error.line) + ": " + error.message;
}

std::string template_stroke_library_path() { return platform::MainBundlePath() + "/" + kTemplateStrokeLibraryName; }

// The library is read and checked in full on each call, so a mistake in any stroke makes every
// number fail. The buffer needs room for the largest permitted stroke, as its size is not passed
// in. An answer of 0 always means failure, because the parser refuses strokes without points;
// `problem` then says why and the buffer is untouched.
SInt16 load_template_stroke(SInt16 number, BrushSavePnt* buffer, std::string& problem) {
  const std::string path = template_stroke_library_path();
  std::vector<TemplateStroke> strokes;
  TemplateStrokeError error;
  if (!read_template_strokes(path, strokes, error)) {
    problem = "template strokes: " + format_template_stroke_error(path, error);
    return 0;
  }
  for (const TemplateStroke& stroke : strokes) {
    if (stroke.number != number) continue;
    std::copy(stroke.points.begin(), stroke.points.end(), buffer);
    return static_cast<SInt16>(stroke.points.size());
  }
  problem = "template strokes: " + path + ": holds no stroke number " + std::to_string(number);
  return 0;
}
