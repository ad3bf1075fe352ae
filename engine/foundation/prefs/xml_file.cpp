#include "engine/foundation/prefs/xml_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <expat.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <system_error>

#include "engine/foundation/diagnostics/alerts.h"

namespace Obx {

namespace {

// Comments, processing instructions, the declaration and the document type are kept so that they are
// written back. Blank text is kept when it is an element's only content (a value made of blanks), and
// dropped between elements, where it is only layout.
constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata_single;

// Any value: the marker of a presence predicate.
constexpr char kAnyValue[] = "<>";

void Report(const std::string& message) { error(message.c_str()); }

std::string ErrnoText(int code) { return std::error_code(code, std::generic_category()).message(); }

// The UTF-8 character at `at`: its code point, with its length in bytes; length 0 when the bytes there are
// no well-formed character (a stray or missing continuation byte, an overlong form, a surrogate, beyond
// U+10FFFF).
char32_t DecodeUtf8(const std::string& text, size_t at, size_t& length) {
  length = 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  size_t count = 0;
  char32_t point = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) count = 2, point = lead & 0x1F, least = 0x80;
  else if ((lead & 0xF0) == 0xE0) count = 3, point = lead & 0x0F, least = 0x800;
  else if ((lead & 0xF8) == 0xF0) count = 4, point = lead & 0x07, least = 0x10000;
  else return 0;
  if (at + count > text.size()) return 0;
  for (size_t i = 1; i < count; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    point = point << 6 | (byte(at + i) & 0x3F);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  length = count;
  return point;
}

// Whether XML 1.0 can hold the character at all: tab, line feed, carriage return, U+0020 to U+D7FF,
// U+E000 to U+FFFD and U+10000 up. The other control characters have no form, not even a character
// reference.
bool IsXmlChar(char32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         c >= 0x10000;
}

// The text with what XML cannot hold taken out: control characters are dropped; bytes that are no UTF-8
// character, U+FFFE and U+FFFF become U+FFFD.
std::string XmlText(const char* text) {
  const std::string in(text);
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    size_t length = 0;
    const char32_t c = DecodeUtf8(in, i, length);
    if (length == 0 || (!IsXmlChar(c) && c >= 0x20)) {
      out += "\xEF\xBF\xBD";
      i += length != 0 ? length : 1;
      continue;
    }
    if (IsXmlChar(c)) out.append(in, i, length);
    i += length;
  }
  return out;
}

// An element or attribute name that XML accepts. A name with characters beyond ASCII is decided by the XML
// reader the engine reads its documents with: the name alone as an empty element must parse, under that
// very name.
bool IsXmlName(const std::string& name) {
  if (name.empty() || name.size() > 1024) return false;
  // ASCII names are decided here: a letter, "_" or ":" first, then those, digits, "-" and ".".
  const auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; };
  if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return letter(static_cast<unsigned char>(name[0])) && std::all_of(name.begin(), name.end(), [&](char c) {
             const auto u = static_cast<unsigned char>(c);
             return letter(u) || (u >= '0' && u <= '9') || u == '-' || u == '.';
           });
  }
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"), &XML_ParserFree);
  if (!parser) return false;
  struct Seen {
    const std::string* name;
    bool same = false;
  } seen{&name};
  XML_SetUserData(parser.get(), &seen);
  XML_SetStartElementHandler(parser.get(), [](void* data, const XML_Char* element, const XML_Char** attributes) {
    auto* s = static_cast<Seen*>(data);
    s->same = *s->name == element && attributes[0] == nullptr;
  });
  const std::string document = "<" + name + "/>";
  return XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK &&
         seen.same;
}

// A loaded name that XML does not accept, rewritten as one it does: ASCII letters, digits, "-", "." and "_"
// stay, every other character becomes "_x" and its code point in hexadecimal and "_" (a byte that is no
// UTF-8 character, its value), and a name that would start with a digit, "-" or "." is led by "_".
std::string EscapedXmlName(const std::string& name) {
  const char first = name.empty() ? '0' : name[0];
  std::string out = (first >= '0' && first <= '9') || first == '-' || first == '.' || name.empty() ? "_" : "";
  char hex[16];
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        (c == '_' && name.compare(i, 2, "_x") != 0)) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t length = 0;
    const char32_t point = DecodeUtf8(name, i, length);
    std::snprintf(hex, sizeof hex, "_x%04X_", length != 0 ? static_cast<unsigned>(point) : c);
    out += hex;
    i += length != 0 ? length : 1;
  }
  return out;
}

// Makes the copy that is saved well-formed below `node`: names XML does not accept are escaped, an element
// keeps the first of attributes of one name (an escaped name included), texts and values hold only what XML can, a
// comment never holds "--" nor ends in "-", and a processing instruction's target is a name other than "xml".
void MakeSavable(pugi::xml_node node) {
  for (pugi::xml_node child = node.first_child(); child;) {
    const pugi::xml_node next = child.next_sibling();
    switch (child.type()) {
      case pugi::node_element:
        if (!IsXmlName(child.name())) child.set_name(EscapedXmlName(child.name()).c_str());
        for (pugi::xml_attribute attribute = child.first_attribute(); attribute;) {
          const pugi::xml_attribute following = attribute.next_attribute();
          const std::string name = IsXmlName(attribute.name()) ? attribute.name() : EscapedXmlName(attribute.name());
          // An element holds each attribute name once: a later one of the same name is dropped, and so is an
          // escaped one whose name is taken.
          const pugi::xml_attribute first = child.attribute(name.c_str());
          if (name == attribute.name() ? first != attribute : static_cast<bool>(first)) {
            child.remove_attribute(attribute);
            attribute = following;
            continue;
          }
          if (name != attribute.name()) attribute.set_name(name.c_str());
          const std::string value = XmlText(attribute.value());
          if (value != attribute.value()) attribute.set_value(value.c_str());
          attribute = following;
        }
        MakeSavable(child);
        break;
      case pugi::node_comment: {
        std::string value;
        for (const char c : XmlText(child.value())) {
          if (c == '-' && !value.empty() && value.back() == '-') value += ' ';
          value += c;
        }
        if (!value.empty() && value.back() == '-') value += ' ';
        if (value != child.value()) child.set_value(value.c_str());
        break;
      }
      case pugi::node_pi: {
        const std::string target = child.name();
        if (!IsXmlName(target) || strcasecmp(target.c_str(), "xml") == 0) {
          node.remove_child(child);
          break;
        }
        const std::string value = XmlText(child.value());
        if (value != child.value()) child.set_value(value.c_str());
        break;
      }
      case pugi::node_pcdata:
      case pugi::node_cdata: {
        const std::string value = XmlText(child.value());
        if (value != child.value()) child.set_value(value.c_str());
        break;
      }
      default:
        break;
    }
    child = next;
  }
}

// A damaged file can leave what a document cannot hold beside its root element: text, further root elements
// and a document type after the root. The copy that is saved keeps the first root element and drops those.
void KeepOneRoot(pugi::xml_node document) {
  bool root_seen = false;
  for (pugi::xml_node child = document.first_child(); child;) {
    const pugi::xml_node next = child.next_sibling();
    const pugi::xml_node_type type = child.type();
    if (type == pugi::node_pcdata || type == pugi::node_cdata || (type == pugi::node_element && root_seen) ||
        (type == pugi::node_doctype && root_seen)) {
      document.remove_child(child);
    } else if (type == pugi::node_element) {
      root_seen = true;
    }
    child = next;
  }
}

void SetAttribute(pugi::xml_node& element, const std::string& name, const std::string& value) {
  pugi::xml_attribute attribute = element.attribute(name.c_str());
  if (!attribute) attribute = element.append_attribute(name.c_str());
  attribute.set_value(value.c_str());
}

// The compiled key, or an empty query when it is not a valid expression.
pugi::xpath_query Compile(const std::wstring& key) {
  try {
    return pugi::xpath_query(w_to_utf8(key).c_str());
  } catch (const pugi::xpath_exception&) {
    return pugi::xpath_query();
  }
}

// Writes all of bytes to the open descriptor; false with errno set on failure.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Replaces the file at path by one holding bytes: a new file is written and flushed beside it and then
// renamed over it, so the previous file stays whole until the new one is complete.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

  static std::atomic<unsigned> counter{0};
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += ".tmp-";
  prefix += std::to_string(::getpid());
  prefix += '-';
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
    temporary = (folder / (prefix + std::to_string(counter.fetch_add(1)))).string();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    Report("cannot save " + path + ": " + ErrnoText(errno));
    return false;
  }

  // The new file keeps the permissions of the one it replaces.
  struct stat previous {};
  if (::stat(path.c_str(), &previous) == 0 && S_ISREG(previous.st_mode)) (void)::fchmod(fd, previous.st_mode & 07777);

  bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int failure = written ? 0 : errno;
  if (::close(fd) != 0 && written) {
    written = false;
    failure = errno;
  }
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    failure = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    Report("cannot save " + path + ": " + ErrnoText(failure));
    return false;
  }

  // Makes the rename itself durable; a folder that cannot be synced changes nothing.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    (void)::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

}  // namespace

namespace Detail {

std::vector<std::wstring> Tokenize(const std::wstring& text, const std::wstring& separators) {
  std::vector<std::wstring> tokens;
  std::size_t start = 0;
  wchar_t quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\'' || c == L'"') {
      if (quote == 0)
        quote = c;
      else if (c == quote)
        quote = 0;
    } else if (quote == 0 && separators.find(c) != std::wstring::npos) {
      if (i > start) tokens.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // Whatever follows the last separator is the last token, even when it ends in a quote.
  if (start < text.size()) tokens.push_back(text.substr(start));
  return tokens;
}

std::wstring ConcatPaths(const std::wstring& first, const std::wstring& second) {
  const auto onlySlashes = [](const std::wstring& path) { return path.find_first_not_of(L'/') == std::wstring::npos; };
  if (onlySlashes(first)) return second;
  if (onlySlashes(second)) return first;
  return first.substr(0, first.find_last_not_of(L'/') + 1) + L"/" + second.substr(second.find_first_not_of(L'/'));
}

}  // namespace Detail

XmlFile::XmlFile(const wchar_t* path) : m_document(std::make_unique<pugi::xml_document>()) {
  const std::string file = path ? w_to_utf8(path) : std::string();
  if (file.empty()) {
    CreateDeclaration();
    return;
  }
  const pugi::xml_parse_result result = m_document->load_file(file.c_str(), kParseOptions, pugi::encoding_auto);
  switch (result.status) {
    case pugi::status_ok:
    case pugi::status_no_document_element:  // an empty file, or a declaration alone
      break;
    case pugi::status_file_not_found:
      CreateDeclaration();
      return;
    case pugi::status_io_error:
    case pugi::status_out_of_memory:
      Report("cannot read " + file + ": " + result.description());
      m_document->reset();
      CreateDeclaration();
      return;
    default:
      Report("cannot read all of " + file + ": " + result.description() + " at byte " + std::to_string(result.offset));
      break;
  }
  // The document is held and saved as UTF-8 whatever the file used, so its declaration says so.
  for (pugi::xml_node node = m_document->first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_declaration) continue;
    if (pugi::xml_attribute encoding = node.attribute("encoding"); encoding && strcasecmp(encoding.value(), "UTF-8") != 0)
      encoding.set_value("UTF-8");
    break;
  }
}

XmlFile::~XmlFile() = default;

void XmlFile::CreateDeclaration() {
  pugi::xml_node declaration = m_document->append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
}

bool XmlFile::Exists(const wchar_t* key) const { return CountNodes(key ? key : L"") > 0; }

std::size_t XmlFile::CountNodes(const std::wstring& key) const {
  const pugi::xml_node root = m_document->document_element();
  if (!root) return 0;
  const pugi::xpath_query query = Compile(key);
  if (!query || query.return_type() != pugi::xpath_type_node_set) return 0;
  try {
    return query.evaluate_node_set(root).size();
  } catch (const pugi::xpath_exception&) {
    return 0;
  }
}

std::wstring XmlFile::ReadCurrentText() const {
  if (CountNodes(m_currentPath) == 0) throw ObxPref::Detail::BadConversion();
  const std::wstring path = IsAttr(m_currentPath) ? m_currentPath : Detail::ConcatPaths(m_currentPath, L"text()");
  const pugi::xpath_query query = Compile(path);
  if (!query) throw ObxPref::Detail::BadConversion();
  // The string value of the first node selected: an attribute's value, the element's first text, or
  // the empty text for an element without text.
  return utf8_to_w(query.evaluate_string(m_document->document_element()));
}

template <>
std::wstring Read<std::wstring>(XmlFile& file) {
  return file.ReadCurrentText();
}

bool XmlFile::IsAttr(const std::wstring& key) {
  if (key.size() <= 1) return false;
  const std::size_t slash = key.rfind(L'/');
  if (slash == std::wstring::npos || slash + 1 == key.size()) return false;
  return key[slash + 1] == L'@' && key.back() != L']';
}

std::string XmlFile::GetName(const std::wstring& step) { return w_to_utf8(step.substr(0, step.find(L'['))); }

XmlFile::AttributeMap XmlFile::GetAttributes(const std::wstring& step) {
  AttributeMap attributes;
  const std::vector<std::wstring> tokens = Detail::Tokenize(step, L"][");
  for (std::size_t i = 1; i < tokens.size(); ++i) ParsePredicate(tokens[i], attributes);
  return attributes;
}

void XmlFile::ParsePredicate(const std::wstring& predicate, AttributeMap& attributes) {
  // The first character is the "@" and the value's quotes are the characters around it; all are taken
  // as they stand.
  const std::size_t equals = predicate.find(L'=');
  std::wstring name;
  std::string value;
  if (equals == std::wstring::npos) {
    if (!predicate.empty()) name = predicate.substr(1);
    value = kAnyValue;
  } else {
    if (equals > 0) name = predicate.substr(1, equals - 1);
    if (predicate.size() > equals + 2) value = w_to_utf8(predicate.substr(equals + 2, predicate.size() - equals - 3));
  }
  attributes[w_to_utf8(name)] = value;
}

bool XmlFile::HasAttributes(const pugi::xml_node& node, const AttributeMap& attributes) {
  if (node.type() != pugi::node_element) return false;
  for (const auto& [name, value] : attributes) {
    const pugi::xml_attribute attribute = node.attribute(name.c_str());
    if (!attribute) return false;
    if (value != kAnyValue && value != attribute.value()) return false;
  }
  return true;
}

void XmlFile::AddAttributes(pugi::xml_node& node, const AttributeMap& attributes) {
  if (node.type() != pugi::node_element) return;
  for (const auto& [name, value] : attributes) SetAttribute(node, name, value == kAnyValue ? std::string() : value);
}

pugi::xml_node XmlFile::EnsureChildElementExists(pugi::xml_node& parent, const std::wstring& step) {
  const std::string name = GetName(step);
  const AttributeMap predicates = GetAttributes(step);
  for (pugi::xml_node child = parent.child(name.c_str()); child; child = child.next_sibling(name.c_str()))
    if (HasAttributes(child, predicates)) return child;
  // A document holds one root element: a key that names another one cannot be stored.
  if (parent.type() == pugi::node_document && parent.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }))
    return pugi::xml_node();
  pugi::xml_node child = parent.append_child(name.c_str());
  AddAttributes(child, predicates);
  return child;
}

pugi::xml_node XmlFile::EnsureElementExists(const std::wstring& path) {
  if (path.size() < 2 || path.front() != L'/' || path.back() == L'/') return pugi::xml_node();
  const std::vector<std::wstring> steps = Detail::Tokenize(path, L"/");
  if (steps.empty()) return pugi::xml_node();
  // Every name is checked before anything is made, so a refused key leaves the document unchanged.
  for (const std::wstring& step : steps) {
    if (!IsXmlName(GetName(step))) return pugi::xml_node();
    for (const auto& [name, value] : GetAttributes(step))
      if (!IsXmlName(name)) return pugi::xml_node();
  }
  pugi::xml_node node = *m_document;
  for (const std::wstring& step : steps) {
    node = EnsureChildElementExists(node, step);
    if (!node) return pugi::xml_node();
  }
  return node;
}

void XmlFile::SetText(pugi::xml_node& element, const std::wstring& text) {
  pugi::xml_node first = element.first_child();
  if (!first || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata))
    first = element.append_child(pugi::node_pcdata);
  first.set_value(w_to_utf8(text).c_str());
}

void XmlFile::StoreText(const wchar_t* key, const std::wstring& text) {
  std::wstring elementPath = key ? key : L"";
  std::string attribute;
  const bool isAttribute = IsAttr(elementPath);
  if (isAttribute) {
    const std::size_t at = elementPath.rfind(L'@');
    attribute = w_to_utf8(elementPath.substr(at + 1));
    if (!IsXmlName(attribute)) return;
    elementPath.erase(at);
    if (!elementPath.empty() && elementPath.back() == L'/') elementPath.pop_back();
  }
  pugi::xml_node element = EnsureElementExists(elementPath);
  if (!element) return;
  if (isAttribute)
    SetAttribute(element, attribute, w_to_utf8(text));
  else
    SetText(element, text);
}

void XmlFile::SetSequenceTexts(const wchar_t* key, const std::vector<std::wstring>& texts,
                               const std::wstring& elementName) {
  const std::string name = w_to_utf8(elementName);
  if (!IsXmlName(name)) return;
  pugi::xml_node element = EnsureElementExists(key ? key : L"");
  if (!element) return;
  element.remove_children();
  for (const std::wstring& text : texts)
    element.append_child(name.c_str()).append_child(pugi::node_pcdata).set_value(w_to_utf8(text).c_str());
}

std::wstring XmlFile::SequenceItemPath(const std::wstring& sequencePath, std::size_t index) {
  const std::wstring position = L"[" + std::to_wstring(index) + L"]";
  if (!IsAttr(sequencePath)) return sequencePath + position;
  // The position goes to the element step in front of the final attribute step.
  const std::size_t slash = sequencePath.rfind(L'/');
  return sequencePath.substr(0, slash) + position + sequencePath.substr(slash);
}

bool XmlFile::Save(const wchar_t* path) {
  const std::string file = path ? w_to_utf8(path) : std::string();
  if (file.empty()) {
    Report("cannot save an XML file without a file name");
    return false;
  }
  // The file written always loads again: in a copy, the declarations (a damaged file may leave a broken
  // one, one out of place or several) become one well-formed declaration at the start, and names, texts,
  // comments and processing instructions a damaged or foreign file brought in are made well-formed.
  pugi::xml_document copy;
  copy.reset(*m_document);
  bool declared = false;
  for (pugi::xml_node node = copy.first_child(); node;) {
    const pugi::xml_node next = node.next_sibling();
    if (node.type() == pugi::node_declaration) {
      copy.remove_child(node);
      declared = true;
    }
    node = next;
  }
  if (declared) {
    pugi::xml_node declaration = copy.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
  }
  KeepOneRoot(copy);
  MakeSavable(copy);
  std::ostringstream text;
  copy.save(text, "    ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
  return ReplaceFile(file, text.str());
}

}  // namespace Obx
