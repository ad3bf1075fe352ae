#include "engine/foundation/prefs/xml_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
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

// An element or attribute name that XML accepts, so that the saved document stays readable. Bytes of
// multi-byte UTF-8 characters are accepted as name characters.
bool IsXmlName(const std::string& name) {
  if (name.empty()) return false;
  const auto isStart = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
  };
  if (!isStart(static_cast<unsigned char>(name[0]))) return false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (!isStart(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  }
  return true;
}

// Whether XML 1.0 can hold the byte in text: every control character but tab, line feed and carriage
// return is refused, even written as a character reference.
bool IsForbiddenControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 && u != '\t' && u != '\n' && u != '\r';
}

std::string WithoutControlCharacters(const char* text) {
  std::string out(text);
  out.erase(std::remove_if(out.begin(), out.end(), IsForbiddenControl), out.end());
  return out;
}

// Removes the forbidden control characters from every value and attribute value under node.
void DropControlCharacters(pugi::xml_node node) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    const std::string value = WithoutControlCharacters(child.value());
    if (value.size() != std::strlen(child.value())) child.set_value(value.c_str());
    for (pugi::xml_attribute attribute = child.first_attribute(); attribute; attribute = attribute.next_attribute()) {
      const std::string text = WithoutControlCharacters(attribute.value());
      if (text.size() != std::strlen(attribute.value())) attribute.set_value(text.c_str());
    }
    DropControlCharacters(child);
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
  // one, one out of place or several) become one well-formed declaration at the start, and the control
  // characters XML cannot hold are dropped.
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
  DropControlCharacters(copy);
  std::ostringstream text;
  copy.save(text, "    ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
  return ReplaceFile(file, text.str());
}

}  // namespace Obx
