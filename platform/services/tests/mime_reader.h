// A small reader of MIME messages for the tests (RFC 5322 headers with folding, RFC 2046 multipart bodies,
// RFC 2047 encoded words, base64 decoded by glib), written from the rules rather than from our writer, so
// that a message the writer gets wrong does not read back right.
#pragma once

#include <glib.h>

#include <cctype>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mime_test {

struct Entity {
  std::map<std::string, std::string> headers;  // names in lower case, values unfolded
  std::string body;                            // as written (transfer encoding not undone)
  std::vector<Entity> parts;                   // of a multipart entity

  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  // A parameter of a header ("boundary" of "Content-Type"), quotes removed.
  std::string Parameter(const std::string& header, const std::string& name) const {
    const std::string value = Header(header);
    size_t at = 0;
    while ((at = value.find(';', at)) != std::string::npos) {
      ++at;
      while (at < value.size() && value[at] == ' ') ++at;
      if (value.compare(at, name.size() + 1, name + "=") != 0) continue;
      at += name.size() + 1;
      if (at < value.size() && value[at] == '"') return value.substr(at + 1, value.find('"', at + 1) - at - 1);
      return value.substr(at, value.find(';', at) - at);
    }
    return {};
  }
  // The media type without parameters, in lower case.
  std::string Type() const {
    std::string type = Header("content-type").substr(0, Header("content-type").find(';'));
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type;
  }
  // The body with its transfer encoding undone.
  std::string Decoded() const {
    if (Header("content-transfer-encoding") != "base64") return body;
    gsize size = 0;
    guchar* bytes = g_base64_decode(body.c_str(), &size);
    std::string out(reinterpret_cast<const char*>(bytes), size);
    g_free(bytes);
    return out;
  }
};

// Every line ends in CR LF and is at most 78 characters long (RFC 5322 2.1.1).
inline bool LinesAreWellFormed(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(at, end - at);
    if (line.size() > 78 || line.find('\n') != std::string_view::npos || line.find('\r') != std::string_view::npos)
      return false;
    at = end + 2;
  }
  return true;
}

inline Entity Parse(std::string_view text) {
  Entity entity;
  const size_t split = text.find("\r\n\r\n");
  if (split == std::string_view::npos) throw std::runtime_error("no blank line after the headers");
  std::string_view head = text.substr(0, split + 2);
  const std::string_view body = text.substr(split + 4);
  std::string name;
  while (!head.empty()) {
    const size_t end = head.find("\r\n");
    std::string_view line = head.substr(0, end);
    head.remove_prefix(end + 2);
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      if (name.empty()) throw std::runtime_error("a continuation line with no header");
      entity.headers[name] += " " + std::string(line.substr(line.find_first_not_of(" \t")));
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) throw std::runtime_error("a header line without a name");
    name = std::string(line.substr(0, colon));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find_first_of(" \t") != std::string::npos) throw std::runtime_error("a blank in a header name");
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (entity.headers.count(name) != 0) throw std::runtime_error("header twice: " + name);
    entity.headers[name] = std::string(value);
  }
  entity.body = std::string(body);
  if (entity.Type().rfind("multipart/", 0) != 0) return entity;

  const std::string boundary = entity.Parameter("content-type", "boundary");
  if (boundary.empty()) throw std::runtime_error("a multipart body without a boundary");
  const std::string delimiter = "--" + boundary;
  // The first delimiter starts a line (the preamble before it is ignored); each later one follows CR LF.
  size_t at = body.rfind(delimiter + "\r\n", 0) == 0 ? 0 : body.find("\r\n" + delimiter + "\r\n");
  if (at == std::string_view::npos) throw std::runtime_error("no first delimiter");
  if (at != 0) at += 2;
  while (true) {
    const size_t start = at + delimiter.size() + 2;
    const size_t next = body.find("\r\n" + delimiter, start);
    if (next == std::string_view::npos) throw std::runtime_error("no closing delimiter");
    entity.parts.push_back(Parse(body.substr(start, next - start + 2)));
    const std::string_view after = body.substr(next + 2 + delimiter.size());
    if (after.rfind("--", 0) == 0) break;
    if (after.rfind("\r\n", 0) != 0) throw std::runtime_error("a delimiter not ended by a line break");
    at = next + 2;
  }
  return entity;
}

// A header value with its RFC 2047 "B" encoded words decoded (the blanks between two words dropped).
inline std::string DecodeWords(const std::string& value) {
  std::string out;
  size_t at = 0;
  bool last_was_word = false;
  while (at < value.size()) {
    const size_t start = value.find("=?UTF-8?B?", at);
    if (start == std::string::npos) {
      out += value.substr(at);
      break;
    }
    const std::string between = value.substr(at, start - at);
    if (!(last_was_word && between.find_first_not_of(" \t") == std::string::npos)) out += between;
    const size_t end = value.find("?=", start + 10);
    const std::string encoded = value.substr(start + 10, end - start - 10);
    gsize size = 0;
    guchar* bytes = g_base64_decode(encoded.c_str(), &size);
    out.append(reinterpret_cast<const char*>(bytes), size);
    g_free(bytes);
    at = end + 2;
    last_was_word = true;
  }
  return out;
}

}  // namespace mime_test
