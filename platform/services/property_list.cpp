#include "platform/services/property_list.h"

#include <sys/stat.h>

#include <expat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <map>
#include <system_error>

#include "platform/core/files.h"
#include "platform/core/log.h"

namespace platform::plist {
namespace {

std::atomic<ReadStop> g_read_stop{nullptr};
std::atomic<ReadObserver> g_read_observer{nullptr};

// Thrown where a read stops because the run is ending (see SetReadStop).
class ReadStopped : public std::runtime_error {
 public:
  ReadStopped() : std::runtime_error("the run is ending") {}
};

void CheckReadStop() {
  const ReadStop stop = g_read_stop.load(std::memory_order_relaxed);
  if (stop != nullptr && stop()) throw ReadStopped();
}

// --- Writing ---

constexpr std::string_view kXmlHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The XML of a value in one pass, each node on a line of its own indented by a tab per level. Data goes
// in base-64 lines whose width and indentation stop growing below the eighth level, as stores have
// always been written.
class XmlWriter {
 public:
  explicit XmlWriter(size_t max_bytes) : max_bytes_(max_bytes) {}

  std::string Write(const Value& value) {
    Put(kXmlHeader);
    WriteNode(value, 0);
    Put("</plist>\n");
    return std::move(out_);
  }

 private:
  void Put(std::string_view text) {
    if (text.size() > max_bytes_ - out_.size())
      throw PlistTooLarge("would be larger than " + std::to_string(max_bytes_) + " bytes, which no read takes");
    out_.append(text);
  }
  void Indent(int depth) {
    static constexpr std::string_view kTabs = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    for (; depth > 0; depth -= static_cast<int>(kTabs.size()))
      Put(kTabs.substr(0, std::min<size_t>(static_cast<size_t>(depth), kTabs.size())));
  }

  // `text` with &, < and > escaped and a CR as a reference (a reader takes a CR of the file's own for a
  // line end, and reads LF); a zero byte is refused.
  void PutEscaped(std::string_view text, const char* what) {
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      std::string_view entity;
      if (c == '&') entity = "&amp;";
      else if (c == '<') entity = "&lt;";
      else if (c == '>') entity = "&gt;";
      else if (c == '\r') entity = "&#13;";
      else if (c == '\0')
        throw PlistError(std::string(what) + " holds a zero byte and cannot be stored in a property list");
      else continue;
      Put(text.substr(from, i - from));
      Put(entity);
      from = i + 1;
    }
    Put(text.substr(from));
  }

  void PutReal(double d) {
    if (std::isnan(d)) return Put("nan");
    if (std::isinf(d)) return Put(d > 0 ? "+infinity" : "-infinity");
    if (d == 0.0) return Put(std::signbit(d) ? "-0.0" : "0.0");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, 17);
    Put(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
  }

  void PutData(const std::vector<uint8_t>& bytes, int depth) {
    Put("<data>\n");
    const int line_depth = std::min(depth, 8);
    const size_t per_line = static_cast<size_t>((76 - line_depth * 8) / 4 * 3);
    char line[80];
    for (size_t at = 0; at < bytes.size(); at += per_line) {
      const size_t end = std::min(bytes.size(), at + per_line);
      size_t n = 0;
      for (size_t i = at; i < end; i += 3) {
        const uint32_t group = uint32_t{bytes[i]} << 16 | (i + 1 < end ? uint32_t{bytes[i + 1]} << 8 : 0) |
                               (i + 2 < end ? uint32_t{bytes[i + 2]} : 0);
        line[n++] = kBase64[group >> 18 & 63];
        line[n++] = kBase64[group >> 12 & 63];
        line[n++] = i + 1 < end ? kBase64[group >> 6 & 63] : '=';
        line[n++] = i + 2 < end ? kBase64[group & 63] : '=';
      }
      line[n++] = '\n';
      Indent(line_depth);
      Put(std::string_view(line, n));
    }
    Indent(depth);
    Put("</data>");
  }

  // `depth`: the containers around the value (0 at the root).
  void WriteNode(const Value& value, int depth) {
    Indent(depth);
    if (const bool* b = value.As<bool>()) {
      Put(*b ? "<true/>" : "<false/>");
    } else if (const int64_t* i = value.As<int64_t>()) {
      char buffer[24];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, *i);
      Put("<integer>");
      Put(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
      Put("</integer>");
    } else if (const double* d = value.As<double>()) {
      Put("<real>");
      PutReal(*d);
      Put("</real>");
    } else if (const std::string* s = value.As<std::string>()) {
      Put("<string>");
      PutEscaped(*s, "a text");
      Put("</string>");
    } else if (const Data* data = value.As<Data>()) {
      PutData(data->bytes, depth);
    } else {
      if (depth + 1 > kMaxPlistDepth)
        throw PlistError("property list nested deeper than " + std::to_string(kMaxPlistDepth));
      if (const Array* array = value.As<Array>()) {
        if (array->empty()) {
          Put("<array/>");
        } else {
          Put("<array>\n");
          for (const Value& item : *array) WriteNode(item, depth + 1);
          Indent(depth);
          Put("</array>");
        }
      } else {
        const Dictionary& dict = *value.As<Dictionary>();
        if (dict.empty()) {
          Put("<dict/>");
        } else {
          Put("<dict>\n");
          for (const auto& [key, item] : dict) {
            Indent(depth + 1);
            Put("<key>");
            PutEscaped(key, "a key");
            Put("</key>\n");
            WriteNode(item, depth + 1);
          }
          Indent(depth);
          Put("</dict>");
        }
      }
    }
    Put("\n");
  }

  size_t max_bytes_;
  std::string out_;
};

// --- Reading ---

// The elements of a property list.
enum class Element : uint8_t {
  kPlist, kArray, kDict, kKey, kString, kInteger, kReal, kTrue, kFalse, kData, kDate, kOther
};

Element ElementOf(const char* name) {
  static constexpr std::pair<std::string_view, Element> kNames[] = {
      {"plist", Element::kPlist},     {"array", Element::kArray}, {"dict", Element::kDict},
      {"key", Element::kKey},         {"string", Element::kString}, {"integer", Element::kInteger},
      {"real", Element::kReal},       {"true", Element::kTrue},   {"false", Element::kFalse},
      {"data", Element::kData},       {"date", Element::kDate}};
  const std::string_view n(name);
  for (const auto& [text, element] : kNames)
    if (n == text) return element;
  return Element::kOther;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimXmlSpace(std::string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A decimal integer with an optional sign, no leading zero, within 64 bits.
std::optional<int64_t> ParseInteger(std::string_view text) {
  text = TrimXmlSpace(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!negative) {
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(magnitude);
  }
  if (magnitude > uint64_t{1} << 63) return std::nullopt;
  return static_cast<int64_t>(0 - magnitude);
}

// A decimal real, "nan", "+infinity" or "-infinity" (as written), with an optional sign.
std::optional<double> ParseReal(std::string_view text) {
  text = TrimXmlSpace(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+')) return std::nullopt;
  double d = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::general);
  // A number out of range reads as infinity or zero, as the C library reads it.
  if ((error != std::errc() && error != std::errc::result_out_of_range) || end != text.data() + text.size())
    return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    char* c_end = nullptr;
    const std::string copy(text);
    d = std::strtod(copy.c_str(), &c_end);
  }
  return d;
}

// Base 64 in lines: whitespace between the letters, padding only at the end.
std::optional<std::vector<uint8_t>> ParseBase64(std::string_view text) {
  static constexpr auto kValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i) values[static_cast<uint8_t>(kBase64[i])] = static_cast<int8_t>(i);
    return values;
  }();
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  uint32_t group = 0;
  int letters = 0;
  int padding = 0;
  for (const char c : text) {
    if (IsXmlSpace(c)) continue;
    if (c == '=') {
      if (letters < 2) return std::nullopt;
      ++padding;
      ++letters;
    } else {
      const int8_t v = kValues[static_cast<uint8_t>(c)];
      if (v < 0 || padding > 0) return std::nullopt;
      group = group << 6 | static_cast<uint32_t>(v);
      ++letters;
    }
    if (letters == 4) {
      group <<= 6 * padding;
      bytes.push_back(static_cast<uint8_t>(group >> 16));
      if (padding < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
      if (padding < 1) bytes.push_back(static_cast<uint8_t>(group));
      if (padding > 0) padding = 3;  // nothing may follow
      group = 0;
      letters = 0;
    }
  }
  if (letters != 0) return std::nullopt;
  bytes.shrink_to_fit();
  return bytes;
}

// The bytes of a store as expat reads them: one byte per character, as ISO 8859-1 reads them, but for
// the control characters that XML never holds, which read as private characters so that a text the
// stores held them in stays readable (a zero byte stays refused). Each text expat hands over is then
// turned back into the file's own bytes (see StoreParser::TakeBytes), so it comes back byte for byte.
constexpr char kStoreEncoding[] = "x-store-bytes";
// The same for a store declared windows-1252, whose bytes 0x80 to 0x9F are letters and signs of their own.
constexpr char kStoreWindows1252[] = "x-store-windows-1252";
constexpr uint32_t kFirstPrivate = 0xE000;  // the private character of byte 0 (never read)

// The characters of windows-1252's bytes 0x80 to 0x9F; the five it leaves undefined read as the control
// characters of the same number, as web browsers read them.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// How the texts of a store are taken from what expat hands over.
enum class TextBytes : uint8_t {
  kUtf8,         // the file is UTF-8 as XML reads it: expat hands its bytes over as they are
  kBytes,        // any other bytes, read in the stores' encoding and given back byte for byte
  kLatin1,       // declared ISO-8859-1: read in the stores' encoding, letters given as UTF-8
  kWindows1252,  // declared windows-1252: read as it declares, letters given as UTF-8
};

// The start of a text of the file for a log line: a line stays short whatever the file holds. The cut
// falls between letters of UTF-8, never inside one.
std::string Excerpt(std::string_view text) {
  constexpr size_t kExcerpt = 40;
  if (text.size() <= kExcerpt) return std::string(text);
  size_t cut = kExcerpt;
  // Back over the continuation bytes of a letter cut in two (at most three: a letter takes four bytes).
  while (cut > kExcerpt - 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = kExcerpt;  // not UTF-8: bytes as they are
  return std::string(text.substr(0, cut)) + "...";
}

// Whether expat reads `xml` as UTF-8 just as it reads it in the stores' encoding above, which it reads
// four times slower: valid UTF-8 (no surrogates, nothing past U+10FFFF) without the characters XML
// refuses (the control characters, U+FFFE and U+FFFF).
bool ReadsAsUtf8(std::string_view xml) {
  const auto* p = reinterpret_cast<const unsigned char*>(xml.data());
  const auto* const end = p + xml.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      ++p;
      continue;
    }
    int more = 0;
    uint32_t code = 0;
    if (c >= 0xC2 && c <= 0xDF) more = 1, code = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) more = 2, code = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) more = 3, code = c & 0x07;
    else return false;
    if (end - p <= more) return false;
    for (int i = 1; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      code = code << 6 | (p[i] & 0x3F);
    }
    if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF))) return false;
    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return false;
    p += more + 1;
  }
  return true;
}

// The encoding the XML declaration at the start of `xml` names; empty when it names none.
std::string_view DeclaredEncoding(std::string_view xml) {
  if (!xml.starts_with("<?xml") || xml.size() < 6 || !IsXmlSpace(xml[5])) return {};
  const size_t end = xml.substr(0, 1024).find("?>");
  if (end == std::string_view::npos) return {};
  std::string_view declaration = xml.substr(5, end - 5);
  const size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  declaration.remove_prefix(at + 8);
  declaration = TrimXmlSpace(declaration);
  if (!declaration.starts_with('=')) return {};
  declaration = TrimXmlSpace(declaration.substr(1));
  if (declaration.empty() || (declaration.front() != '"' && declaration.front() != '\'')) return {};
  const size_t close = declaration.find(declaration.front(), 1);
  if (close == std::string_view::npos) return {};
  return declaration.substr(1, close - 1);
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The names a declaration may give the encodings read here, as XML readers know them (any case).
constexpr std::pair<std::string_view, TextBytes> kDeclaredNames[] = {
    {"UTF-8", TextBytes::kUtf8},
    {"UTF8", TextBytes::kUtf8},
    {"US-ASCII", TextBytes::kUtf8},
    {"ISO-8859-1", TextBytes::kLatin1},
    {"ISO_8859-1", TextBytes::kLatin1},
    {"ISO8859-1", TextBytes::kLatin1},
    {"iso-ir-100", TextBytes::kLatin1},
    {"latin1", TextBytes::kLatin1},
    {"l1", TextBytes::kLatin1},
    {"IBM819", TextBytes::kLatin1},
    {"CP819", TextBytes::kLatin1},
    {"csISOLatin1", TextBytes::kLatin1},
    {"windows-1252", TextBytes::kWindows1252},
    {"cp1252", TextBytes::kWindows1252},
};

// How the texts of `xml` are read (see TextBytes). A store in ASCII reads the same in every encoding. A
// store that holds other bytes and declares an encoding read here is read in it; one that declares no
// encoding or UTF-8 is read as UTF-8, or byte for byte when it is not. One that declares another
// encoding is damaged: read byte for byte, it would be written back as UTF-8 that is not.
TextBytes TextBytesOf(std::string_view xml) {
  if (const std::string_view declared = DeclaredEncoding(xml); !declared.empty()) {
    const auto* const known = std::find_if(std::begin(kDeclaredNames), std::end(kDeclaredNames),
                                           [declared](const auto& entry) { return SameName(entry.first, declared); });
    if (known == std::end(kDeclaredNames) || known->second != TextBytes::kUtf8) {
      if (std::any_of(xml.begin(), xml.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        if (known == std::end(kDeclaredNames))
          throw PlistError("declared in " + Excerpt(declared) + ", which these stores never are (not read)");
        return known->second;
      }
    }
  }
  return ReadsAsUtf8(xml) ? TextBytes::kUtf8 : TextBytes::kBytes;
}

int XMLCALL OnUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
  const bool windows_1252 = std::strcmp(name, kStoreWindows1252) == 0;
  if (!windows_1252 && std::strcmp(name, kStoreEncoding) != 0) return XML_STATUS_ERROR;
  for (int b = 0; b < 256; ++b) {
    const bool control = b < 0x20 && b != '\t' && b != '\n' && b != '\r';
    info->map[b] = b == 0 ? -1 : control ? static_cast<int>(kFirstPrivate) + b : b;
  }
  if (windows_1252)
    for (int b = 0x80; b < 0xA0; ++b) info->map[b] = kWindows1252High[b - 0x80];
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

struct ParserDeleter {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserHandle = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

// One pass of expat over a store's text; the passes below say what they do with its events. A pass
// stops at its first fault, whose reason it keeps.
class StoreParser {
 public:
  StoreParser(std::string_view xml, const ReadLimits& limits, TextBytes bytes)
      : xml_(xml), limits_(limits), bytes_(bytes) {}
  virtual ~StoreParser() = default;

  // Throws PlistError with the first fault found.
  void Run() {
    const ParserHandle parser(XML_ParserCreate(bytes_ == TextBytes::kUtf8          ? "UTF-8"
                                               : bytes_ == TextBytes::kWindows1252 ? kStoreWindows1252
                                                                                   : kStoreEncoding));
    if (!parser) throw std::bad_alloc();
    parser_ = parser.get();
    XML_SetUnknownEncodingHandler(parser_, &OnUnknownEncoding, nullptr);
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &StartThunk, &EndThunk);
    XML_SetCharacterDataHandler(parser_, WantsText() ? &TextThunk : nullptr);
    XML_SetCdataSectionHandler(parser_, &CdataStartThunk, &CdataEndThunk);
    // No entity but XML's own: a declared one is refused before it is used, and one the text would take
    // from outside is refused where it is used. Nothing can then grow beyond the text's size.
    XML_SetEntityDeclHandler(parser_, &EntityDeclThunk);
    XML_SetSkippedEntityHandler(parser_, &SkippedEntityThunk);
#if defined(XML_DTD) && (XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4))
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser_, 1.0f);
#endif
    // Fed in slices, so that a fault is found without expat first copying the whole text, and the end of
    // the run is heard between them (a store of one slice, as every ordinary one, is read whole: it
    // takes no time, and the settings read as the run ends are then saved as it ends).
    constexpr size_t kSlice = size_t{256} << 10;
    for (size_t at = 0; at < xml_.size() || at == 0; at += kSlice) {
      if (at > 0) CheckReadStop();
      const size_t n = std::min(kSlice, xml_.size() - at);
      const bool last = at + n >= xml_.size();
      const XML_Status status = XML_Parse(parser_, xml_.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
      if (thrown_) std::rethrow_exception(thrown_);
      if (status != XML_STATUS_OK) Refused();
      if (last) break;
    }
    Finish();
  }

 protected:
  virtual bool WantsText() const = 0;
  virtual void Start(Element element, const char* name) = 0;
  virtual void End(Element element) = 0;
  virtual void Text(std::string_view, bool) {}
  virtual void Finish() {}

  // Stops the pass: the text is damaged (`why`).
  void Fail(std::string why) {
    if (!why_.empty()) return;
    why_ = std::move(why);
    XML_StopParser(parser_, XML_FALSE);
  }
  bool failed() const { return !why_.empty(); }
  const ReadLimits& limits() const { return limits_; }

 private:
  [[noreturn]] void Refused() {
    if (!why_.empty()) throw PlistError(why_);
    const XML_Error error = XML_GetErrorCode(parser_);
    throw PlistError(std::string("not a valid XML property list (") + XML_ErrorString(error) + " at line " +
                     std::to_string(XML_GetCurrentLineNumber(parser_)) + ")");
  }

  static StoreParser& Of(void* data) { return *static_cast<StoreParser*>(data); }

  // Runs a handler; what it throws (no memory for the values, say) stops the pass and is thrown again once
  // expat has returned, never through expat's own frames.
  template <class Handler>
  static void Guard(void* data, Handler handler) {
    StoreParser& self = Of(data);
    if (self.failed()) return;
    try {
      handler(self);
    } catch (...) {
      self.thrown_ = std::current_exception();
      self.Fail("stopped");
    }
  }
  static void XMLCALL StartThunk(void* data, const XML_Char* name, const XML_Char**) {
    Guard(data, [name](StoreParser& self) { self.Start(ElementOf(name), name); });
  }
  static void XMLCALL EndThunk(void* data, const XML_Char* name) {
    Guard(data, [name](StoreParser& self) { self.End(ElementOf(name)); });
  }
  static void XMLCALL CdataStartThunk(void* data) { Of(data).in_cdata_ = true; }
  static void XMLCALL CdataEndThunk(void* data) { Of(data).in_cdata_ = false; }

  // A piece of text as expat hands it over: characters of the file (a CDATA section's too), a
  // reference's character, or a line end, which expat always hands over as LF.
  static void XMLCALL TextThunk(void* data, const XML_Char* text, int length) {
    Guard(data, [text, length](StoreParser& self) {
      const std::string_view piece(text, static_cast<size_t>(length));
      // A reference and a line end are tokens of their own, and expat tells where each starts in the
      // file: a reference starts with "&" (outside CDATA), a line end is the file's own CR LF, CR or LF,
      // which is kept as it is. Every other piece is taken from what expat hands over alone.
      const XML_Index at = XML_GetCurrentByteIndex(self.parser_);
      const bool placed = at >= 0 && static_cast<size_t>(at) < self.xml_.size();
      const char first = placed ? self.xml_[static_cast<size_t>(at)] : '\0';
      if (first == '&' && !self.in_cdata_) return self.Text(piece, true);
      if (piece == "\n" && first == '\r') {
        const std::string_view line_end = self.xml_.substr(static_cast<size_t>(at), 2);
        return self.Text(line_end == "\r\n" ? line_end : line_end.substr(0, 1), false);
      }
      if (self.bytes_ == TextBytes::kUtf8) return self.Text(piece, false);
      if (!self.TakeBytes(piece)) return self.Fail("not a valid XML property list");
      self.Text(self.piece_, false);
    });
  }
  static void XMLCALL EntityDeclThunk(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                      const XML_Char*, const XML_Char*, const XML_Char*) {
    Of(data).Fail("declares an entity, which these stores never do");
  }
  static void XMLCALL SkippedEntityThunk(void* data, const XML_Char*, int) {
    Of(data).Fail("refers to an entity it does not declare");
  }

  // The text of `piece`, which expat converted from the stores' encoding, into piece_: each of its
  // characters is one byte of the file (see OnUnknownEncoding). A control byte's private character gives
  // the byte back; any other character gives its byte, or in a store that declares its encoding stays
  // the letter it is (as UTF-8). False for a character no byte reads as.
  bool TakeBytes(std::string_view piece) {
    piece_.clear();
    const bool letters = bytes_ == TextBytes::kLatin1 || bytes_ == TextBytes::kWindows1252;
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const auto* const end = p + piece.size();
    while (p < end) {
      if (*p < 0x80) {
        piece_.push_back(static_cast<char>(*p++));
      } else if (*p == 0xEE && end - p >= 3 && p[1] == 0x80 && p[2] >= 0x81 && p[2] <= 0x9F) {
        piece_.push_back(static_cast<char>(p[2] & 0x1F));  // U+E001..U+E01F
        p += 3;
      } else if (!letters && (*p == 0xC2 || *p == 0xC3) && end - p >= 2) {
        piece_.push_back(static_cast<char>((*p & 0x03) << 6 | (p[1] & 0x3F)));
        p += 2;
      } else if (const ptrdiff_t n = *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : 4; letters && end - p >= n) {
        piece_.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
        p += n;
      } else {
        return false;
      }
    }
    return true;
  }

  std::string_view xml_;
  ReadLimits limits_;
  TextBytes bytes_;
  XML_Parser parser_ = nullptr;
  bool in_cdata_ = false;
  std::string piece_;  // a piece of text given back as the file's bytes (see TakeBytes)
  std::string why_;
  std::exception_ptr thrown_;
};

std::string DeeperThan() { return "nested deeper than " + std::to_string(kMaxPlistDepth) + " levels"; }

// The first pass: the limits, and how many items each container holds (in the order of their opening
// tags), so that the second builds each at its final size.
class CountingPass : public StoreParser {
 public:
  using StoreParser::StoreParser;
  std::vector<uint32_t> TakeCounts() { return std::move(counts_); }

 protected:
  bool WantsText() const override { return false; }

  void Start(Element element, const char*) override {
    if (++elements_ > limits().max_elements)
      return Fail("holds more than " + std::to_string(limits().max_elements) + " elements");
    // An item of the nearest container: a value of an array (a plist element inside one holds values of
    // the array), a key of a dictionary.
    if (!open_.empty() && open_.back() != kLeaf) {
      const uint32_t parent = open_.back();
      const bool dictionary = dictionaries_[parent];
      if (dictionary ? element == Element::kKey : element != Element::kPlist) ++counts_[parent];
    }
    const bool nested_plist = element == Element::kPlist && !open_.empty();
    if (element == Element::kArray || element == Element::kDict || nested_plist) {
      if (++depth_ > static_cast<size_t>(kMaxPlistDepth)) return Fail(DeeperThan());
    }
    if (element == Element::kArray || element == Element::kDict) {
      if (counts_.size() >= UINT32_MAX) return Fail("holds too many containers");
      open_.push_back(static_cast<uint32_t>(counts_.size()));
      counts_.push_back(0);
      dictionaries_.push_back(element == Element::kDict);
    } else if (element == Element::kPlist) {
      open_.push_back(open_.empty() ? kLeaf : open_.back());  // its values go to the container around it
    } else {
      open_.push_back(kLeaf);
    }
  }
  void End(Element element) override {
    if (element == Element::kArray || element == Element::kDict || (element == Element::kPlist && open_.size() > 1))
      --depth_;
    open_.pop_back();
  }

 private:
  static constexpr uint32_t kLeaf = UINT32_MAX;
  size_t elements_ = 0;
  size_t depth_ = 0;
  std::vector<uint32_t> open_;  // each open element's container, or kLeaf
  std::vector<uint32_t> counts_;
  std::vector<bool> dictionaries_;
};

// The second pass: the values, each container reserved at the size the first pass counted.
class BuildingPass : public StoreParser {
 public:
  BuildingPass(std::string_view xml, const ReadLimits& limits, TextBytes bytes, std::vector<uint32_t> counts)
      : StoreParser(xml, limits, bytes), counts_(std::move(counts)) {}

  Value TakeRoot() { return std::move(*root_); }

 protected:
  bool WantsText() const override { return true; }

  void Start(Element element, const char* name) override {
    if (leaf_) return Fail("holds an element inside a <" + std::string(LeafName()) + "> element");
    switch (element) {
      case Element::kPlist: {
        if (!frames_.empty() && frames_.back().kind != Frame::kArray && frames_.back().kind != Frame::kPlist)
          return Fail("holds a <plist> element inside a dictionary");
        frames_.push_back(Frame{Frame::kPlist, Value(), {}, false, 0});
        return;
      }
      case Element::kArray:
      case Element::kDict: {
        if (!CheckValuePlace()) return;
        const uint32_t count = next_container_ < counts_.size() ? counts_[next_container_] : 0;
        ++next_container_;
        if (element == Element::kArray) {
          Array array;
          array.reserve(count);
          frames_.push_back(Frame{Frame::kArray, Value(std::move(array)), {}, false, 0});
        } else {
          Dictionary dict;
          dict.Reserve(count);
          frames_.push_back(Frame{Frame::kDict, Value(std::move(dict)), {}, false, 0});
        }
        return;
      }
      case Element::kKey:
        if (frames_.empty() || frames_.back().kind != Frame::kDict) return Fail("holds a key outside a dictionary");
        if (frames_.back().has_key) return Fail("holds two keys in a row");
        break;
      case Element::kDate: return Fail("holds a date (<date>), which these stores never hold");
      case Element::kOther: return Fail("holds a <" + Excerpt(name) + "> element, which no property list holds");
      default:
        if (!CheckValuePlace()) return;
        break;
    }
    leaf_ = element;
    text_.clear();
  }

  void End(Element element) override {
    if (leaf_) {
      const Element leaf = *leaf_;
      leaf_.reset();
      EndLeaf(leaf);
      return;
    }
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (element == Element::kPlist) {
      if (frame.values == 0) return Fail("holds an empty <plist> element");
      return;
    }
    if (frame.has_key) return Fail("holds a key without its value");
    Add(std::move(frame.value));
  }

  void Text(std::string_view text, bool reference) override {
    if (leaf_) {
      text_.append(text);
      return;
    }
    if (reference || TrimXmlSpace(text).size() != 0) Fail("holds text outside the values");
  }

  void Finish() override {
    if (!root_) throw PlistError("holds no value");
  }

 private:
  struct Frame {
    enum Kind : uint8_t { kPlist, kArray, kDict } kind;
    Value value;       // the array or dictionary being built
    std::string key;   // a dictionary's key waiting for its value
    bool has_key;
    size_t values;     // a plist element's values
  };

  std::string_view LeafName() const { return LeafText(*leaf_); }
  static std::string_view LeafText(Element leaf) {
    switch (leaf) {
      case Element::kKey: return "key";
      case Element::kString: return "string";
      case Element::kInteger: return "integer";
      case Element::kReal: return "real";
      case Element::kTrue: return "true";
      case Element::kFalse: return "false";
      default: return "data";
    }
  }

  // Whether a value may start here: in a dictionary, only after its key.
  bool CheckValuePlace() {
    if (!frames_.empty() && frames_.back().kind == Frame::kDict && !frames_.back().has_key) {
      Fail("holds a value without its key");
      return false;
    }
    return true;
  }

  void EndLeaf(Element leaf) {
    switch (leaf) {
      case Element::kKey:
        frames_.back().key = std::move(text_);
        frames_.back().has_key = true;
        text_ = std::string();
        return;
      case Element::kString: {
        std::string text = std::move(text_);
        text_ = std::string();
        return Add(Value(std::move(text)));
      }
      case Element::kInteger: {
        const std::optional<int64_t> i = ParseInteger(text_);
        if (!i) return Fail("holds an integer that is not one: \"" + Excerpt(text_) + "\"");
        return Add(Value(*i));
      }
      case Element::kReal: {
        const std::optional<double> d = ParseReal(text_);
        if (!d) return Fail("holds a real that is not one: \"" + Excerpt(text_) + "\"");
        return Add(Value(*d));
      }
      case Element::kTrue:
      case Element::kFalse:
        if (!TrimXmlSpace(text_).empty())
          return Fail("holds text in a boolean (<" + std::string(LeafText(leaf)) + ">" + Excerpt(text_) + "</" +
                      std::string(LeafText(leaf)) +
                      ">), which these stores never hold: a boolean is <true/> or <false/>");
        return Add(Value(leaf == Element::kTrue));
      default: {
        std::optional<std::vector<uint8_t>> bytes = ParseBase64(text_);
        if (!bytes) return Fail("holds data that is not base 64");
        return Add(Value(Data{std::move(*bytes)}));
      }
    }
  }

  // A finished value, to the container it belongs to.
  void Add(Value value) {
    size_t at = frames_.size();
    // A plist element inside an array lends its values to the array.
    while (at > 1 && frames_[at - 1].kind == Frame::kPlist) ++frames_[--at].values;
    if (at == 0 || (at == 1 && frames_[0].kind == Frame::kPlist)) {
      if (at == 1) ++frames_[0].values;
      if (root_) return Fail("holds more than one value at its root");
      root_ = std::move(value);
      return;
    }
    Frame& frame = frames_[at - 1];
    if (frame.kind == Frame::kArray) {
      frame.value.As<Array>()->push_back(std::move(value));
    } else {
      frame.value.As<Dictionary>()->Set(std::move(frame.key), std::move(value));
      frame.key = std::string();
      frame.has_key = false;
    }
  }

  std::vector<uint32_t> counts_;
  size_t next_container_ = 0;
  std::vector<Frame> frames_;
  std::optional<Element> leaf_;
  std::string text_;
  std::optional<Value> root_;
};

// The stores that could neither be read nor moved aside: WriteFile leaves them alone.
std::mutex g_held_mutex;
// Absolute, normal paths, each with what happened to it as HeldBecause says it; guarded by g_held_mutex.
std::map<std::string, std::string> g_held;

std::string HeldKey(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? path : absolute).lexically_normal().string();
}

bool IsHeld(const std::filesystem::path& path) {
  const std::lock_guard<std::mutex> lock(g_held_mutex);
  return g_held.count(HeldKey(path)) != 0;
}

// Holds or releases `path`; returns whether it was held before.
// `why`: what happened to it, as HeldBecause says it.
bool SetHeld(const std::filesystem::path& path, bool held, std::string why = {}) {
  const std::string key = HeldKey(path);
  const std::lock_guard<std::mutex> lock(g_held_mutex);
  const bool was = g_held.count(key) != 0;
  if (held) g_held[key] = std::move(why);
  else g_held.erase(key);
  return was;
}

// The copies of a damaged store kept beside it: "<name>.damaged", then "<name>.damaged-2" and so on. An
// earlier copy is never replaced: the first one holds the store as its first damage left it, the nearest
// to what the user saved.
constexpr int kMaxDamagedCopies = 3;

std::string DamagedName(const std::filesystem::path& path, int number) {
  std::string name = path.filename().string() + ".damaged";
  if (number > 1) name += "-" + std::to_string(number);
  return name;
}

// Where the next copy of the damaged store at `path` goes: the first of its names that nothing takes
// (empty when every one is taken), and the bytes the copies kept already hold.
struct DamagedSlot {
  std::string name;
  uint64_t kept_bytes = 0;
};

DamagedSlot FindDamagedSlot(const std::filesystem::path& path) {
  DamagedSlot slot;
  for (int number = 1; number <= kMaxDamagedCopies; ++number) {
    const std::string name = DamagedName(path, number);
    struct stat info {};
    if (::lstat((path.parent_path() / name).c_str(), &info) != 0) {
      if (slot.name.empty()) slot.name = name;
    } else if (S_ISREG(info.st_mode)) {
      slot.kept_bytes += static_cast<uint64_t>(info.st_size);
    }
  }
  return slot;
}

// Holds the damaged store at `path` of which no copy could be kept (`why`): left as it is and never
// written while it stays damaged, so that what it held is not lost. The end of the log line.
std::string HoldUncopied(const std::filesystem::path& path, const std::string& why) {
  SetHeld(path, true, "was read whole but is damaged, and no copy of it could be kept (" + why + ")");
  return "; no copy kept: " + why + ", so it is left as it is and not written";
}

std::string AllCopiesTaken(const std::filesystem::path& path) {
  return std::to_string(kMaxDamagedCopies) + " copies are kept already, " + DamagedName(path, 1) + " to " +
         DamagedName(path, kMaxDamagedCopies);
}

// Holds the store at `path` that could not be set aside; the end of the log line, or none when it was
// held already (the line was said then).
std::optional<std::string> HoldUnread(const std::filesystem::path& path, const std::string& why) {
  if (SetHeld(path, true, "could not be read, nor moved aside (" + why + ")")) return std::nullopt;
  return "; it cannot be moved aside (" + why + "), so it is left as it is and not written";
}

// Sets the store file at `path`, which could not be read, aside before anything can write the store
// anew: renamed to the next free name of its damaged copies, or else held (left as it is, never
// written). Returns the end of the log line; empty optional when the line was said already (the store was
// held before and still is).
std::optional<std::string> SetUnreadFileAside(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::string();
    const std::string why = std::system_category().message(errno);
    if (SetHeld(path, true, "could not be looked at (" + why + ")")) return std::nullopt;
    return "; it cannot be looked at (" + why + "), so it is left as it is and not written";
  }
  // A link, a folder, a FIFO or a device holds nothing of the store's: writing the store replaces the
  // entry (or fails on a folder), and nothing behind it is touched.
  if (!S_ISREG(info.st_mode)) return std::string();
  const DamagedSlot slot = FindDamagedSlot(path);
  if (slot.name.empty()) return HoldUnread(path, AllCopiesTaken(path));
  try {
    if (RenameFileBeside(path, slot.name)) {
      SetHeld(path, false);
      return "; moved aside as " + slot.name + " (nothing copied)";
    }
    return std::string();
  } catch (const FileError& e) {
    std::string_view why = e.what();  // the line names the path already
    if (const std::string named = path.string() + ": "; why.starts_with(named)) why.remove_prefix(named.size());
    return HoldUnread(path, std::string(why));
  }
}

}  // namespace

Dictionary::Dictionary(const Dictionary& other) : entries_(other.entries_) {
  if (other.index_) BuildIndex(entries_.size());
}

Dictionary& Dictionary::operator=(const Dictionary& other) {
  if (this != &other) *this = Dictionary(other);
  return *this;
}

Dictionary::~Dictionary() = default;

size_t Dictionary::PlaceOf(std::string_view key) const {
  if (!index_) {
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].first == key) return i;
    return entries_.size();
  }
  const std::vector<uint32_t>& slots = *index_;
  const size_t mask = slots.size() - 1;
  for (size_t slot = std::hash<std::string_view>{}(key) & mask;; slot = (slot + 1) & mask) {
    if (slots[slot] == 0) return entries_.size();
    if (entries_[slots[slot] - 1].first == key) return slots[slot] - 1;
  }
}

void Dictionary::IndexEntry(size_t place) {
  std::vector<uint32_t>& slots = *index_;
  const size_t mask = slots.size() - 1;
  size_t slot = std::hash<std::string_view>{}(entries_[place].first) & mask;
  while (slots[slot] != 0) slot = (slot + 1) & mask;
  slots[slot] = static_cast<uint32_t>(place + 1);
}

void Dictionary::BuildIndex(size_t count) {
  if (count >= UINT32_MAX / 2) throw std::length_error("dictionary too large");
  index_ = std::make_unique<std::vector<uint32_t>>(std::bit_ceil(std::max<size_t>(count, kIndexedKeys) * 2));
  for (size_t place = 0; place < entries_.size(); ++place) IndexEntry(place);
}

const Value* Dictionary::Find(std::string_view key) const {
  const size_t place = PlaceOf(key);
  return place == entries_.size() ? nullptr : &entries_[place].second;
}

Value* Dictionary::Find(std::string_view key) {
  const size_t place = PlaceOf(key);
  return place == entries_.size() ? nullptr : &entries_[place].second;
}

void Dictionary::Set(std::string key, Value value) {
  const size_t place = PlaceOf(key);
  if (place != entries_.size()) {
    entries_[place].second = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  if (index_ && entries_.size() * 2 <= index_->size()) IndexEntry(entries_.size() - 1);
  else if (entries_.size() >= kIndexedKeys) BuildIndex(std::max(entries_.capacity(), entries_.size() * 2));
}

void Dictionary::Reserve(size_t count) {
  entries_.reserve(count);
  if (count >= kIndexedKeys && (!index_ || index_->size() < count * 2)) BuildIndex(count);
}

bool Dictionary::Erase(std::string_view key) {
  const size_t place = PlaceOf(key);
  if (place == entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(place));
  if (entries_.size() < kIndexedKeys) index_.reset();
  else BuildIndex(entries_.size());
  return true;
}

bool Dictionary::operator==(const Dictionary& other) const { return entries_ == other.entries_; }

std::string ToXml(const Value& value, size_t max_bytes) { return XmlWriter(max_bytes).Write(value); }

Value FromXml(std::string_view xml, const ReadLimits& limits) {
  // A byte-order mark, which an editor may put before UTF-8, says nothing more: the text is read after it.
  if (xml.starts_with("\xEF\xBB\xBF")) xml.remove_prefix(3);
  if (xml.empty()) throw PlistError("empty");
  if (xml.starts_with("\xFE\xFF") || xml.starts_with("\xFF\xFE") || xml.starts_with(std::string_view("<\0", 2)) ||
      xml.starts_with(std::string_view("\0<", 2)))
    throw PlistError("in UTF-16, which these stores never are (not read)");
  if (xml.starts_with("bplist"))
    throw PlistError("a binary property list, which these stores never are (not read)");
  if (xml.size() > limits.max_bytes) throw PlistError("larger than " + std::to_string(limits.max_bytes) + " bytes");
  if (std::memchr(xml.data(), 0, xml.size()) != nullptr) throw PlistError("holds a zero byte, which no XML text holds");
  const TextBytes bytes = TextBytesOf(xml);
  CountingPass counting(xml, limits, bytes);
  counting.Run();
  BuildingPass building(xml, limits, bytes, counting.TakeCounts());
  building.Run();
  return building.TakeRoot();
}

void SetReadStop(ReadStop stop) { g_read_stop.store(stop, std::memory_order_relaxed); }

void SetReadObserver(ReadObserver observer) { g_read_observer.store(observer, std::memory_order_relaxed); }

bool WriteFile(const std::filesystem::path& path, const Value& value, mode_t mode) {
  std::string xml;
  try {
    xml = ToXml(value, kMaxPlistFileBytes);
  } catch (const PlistTooLarge& e) {
    throw PlistTooLarge(path.string() + ": " + e.what() + "; the previous file is kept");
  } catch (const PlistError& e) {
    throw PlistError(path.string() + ": " + e.what() + "; the previous file is kept");
  }
  if (IsHeld(path)) return false;
  WriteFileAtomically(path, xml, mode);
  return true;
}

std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                   static_cast<int64_t>(info.st_size),
                   static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::string KeepDamagedCopy(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  if (size > kMaxPlistFileBytes) return SetUnreadFileAside(path).value_or("");
  const DamagedSlot slot = FindDamagedSlot(path);
  if (slot.name.empty()) return HoldUncopied(path, AllCopiesTaken(path));
  if (slot.kept_bytes + size > kMaxPlistFileBytes)
    return HoldUncopied(path, "the copies kept already hold " + std::to_string(slot.kept_bytes) + " bytes");
  try {
    CopyFileReplacing(path, path.parent_path() / slot.name);
  } catch (const FileError& e) {
    return HoldUncopied(path, e.what());
  }
  SetHeld(path, false);
  return "; a copy is kept as " + slot.name;
}

namespace {

// Says that the store at `path` is damaged (`why`) and keeps a copy, or holds it when none can be kept.
// A store held already says nothing more while it stays held.
void ReportDamage(const std::filesystem::path& path, bool was_held, const std::string& why) {
  const std::string kept = KeepDamagedCopy(path);
  if (was_held && IsHeld(path)) return;
  LogLine("damaged store: " + path.string() + ": " + why + kept);
}

// ReadFile, and ReadDictionaryFile when `dictionary` is set.
std::optional<Value> ReadStore(const std::filesystem::path& path, StoreStatus* status, bool dictionary) {
  StoreStatus found = StoreStatus::kDamaged;
  std::optional<Value> value;
  const bool was_held = IsHeld(path);
  if (const ReadObserver observer = g_read_observer.load(std::memory_order_relaxed)) observer(path);
  try {
    const std::optional<std::string> xml = ReadWholeFile(path, kMaxPlistFileBytes);
    if (!xml) {
      found = StoreStatus::kMissing;
    } else {
      Value read = FromXml(*xml);
      if (dictionary && !read.Is<Dictionary>()) throw PlistError("not a dictionary");
      SetHeld(path, false);  // read whole: the file may be written again
      value = std::move(read);
      found = StoreStatus::kRead;
    }
  } catch (const FileError& e) {
    if (const std::optional<std::string> aside = SetUnreadFileAside(path))
      LogLine(std::string("unreadable store: ") + e.what() + *aside);
  } catch (const PlistError& e) {
    ReportDamage(path, was_held, e.what());
  } catch (const std::bad_alloc&) {
    ReportDamage(path, was_held, "its values could not be held in memory");
  } catch (const std::length_error&) {
    ReportDamage(path, was_held, "its values could not be held in memory");
  } catch (const ReadStopped& e) {
    if (!SetHeld(path, true, "was not read whole: the run was ending"))
      LogLine("store not read: " + path.string() + ": " + e.what() + ", so it is left as it is and not written");
  }
  if (status != nullptr) *status = found;
  return value;
}

}  // namespace

std::optional<Value> ReadFile(const std::filesystem::path& path, StoreStatus* status) {
  return ReadStore(path, status, false);
}

std::string HeldBecause(const std::filesystem::path& path) {
  const std::string key = HeldKey(path);
  const std::lock_guard<std::mutex> lock(g_held_mutex);
  const auto held = g_held.find(key);
  return held == g_held.end() ? std::string() : held->second;
}

std::optional<Dictionary> ReadDictionaryFile(const std::filesystem::path& path, StoreStatus* status) {
  std::optional<Value> value = ReadStore(path, status, true);
  if (!value) return std::nullopt;
  return std::move(*value->As<Dictionary>());
}

}  // namespace platform::plist
