/*
 * Converts the HTML in one forward pass. Convert cuts the source into text runs, decoded entities
 * and tags and feeds them in source order to a Builder, which keeps the style counters, the open
 * link and the breaks still owed. Blanks and paragraph breaks are only noted when met and are
 * written just before the next visible text, so none trail at the end. The plain flag picks the
 * mode: text alone, or text and pango markup grown side by side, with links measured as byte
 * offsets in the text. Finish comes last, since it closes an open link and moves the result out.
 */
#include "platform/core/html_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <utility>

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The lambda takes an unsigned char because std::tolower is undefined for the negative values
  // that bytes above 0x7F have where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Writes one code point as one to four UTF-8 bytes: the lead byte holds the top bits, each further
// byte six more. 0x2014 takes the third branch and gives 0xE2 0x80 0x94. The range is not checked
// here; DecodeEntity refuses bad numbers first.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The character an entity name (between "&" and ";") stands for, UTF-8 encoded; nothing when it is not
// one we know.
std::optional<std::string> DecodeEntity(std::string_view name) {
  static constexpr std::pair<std::string_view, uint32_t> kNamed[] = {
      {"amp", '&'},      {"lt", '<'},      {"gt", '>'},        {"quot", '"'},     {"apos", '\''},
      {"nbsp", 0xA0},    {"copy", 0xA9},   {"reg", 0xAE},      {"trade", 0x2122}, {"hellip", 0x2026},
      {"mdash", 0x2014}, {"ndash", 0x2013}, {"rsquo", 0x2019}, {"lsquo", 0x2018},
  };
  std::string out;
  if (name.size() >= 2 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    // Eight digits at most keep the sum within 32 bits (0xFFFFFFFF in hexadecimal, 99999999 in
    // decimal), so the range check after the loop sees the true value.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t code = 0;
    for (const char c : digits) {
      const auto u = static_cast<unsigned char>(c);
      int digit;
      if (std::isdigit(u)) digit = c - '0';
      else if (hex && std::isxdigit(u)) digit = std::tolower(u) - 'a' + 10;
      else return std::nullopt;
      code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
    }
    // Surrogates and values above 0x10FFFF have no valid UTF-8 form, and zero would put a NUL byte
    // into the text.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    AppendUtf8(out, code);
    return out;
  }
  for (const auto& [entity, code] : kNamed) {
    if (entity == name) {
      AppendUtf8(out, code);
      return out;
    }
  }
  return std::nullopt;
}

struct Tag {
  std::string name;  // lower case
  bool closing = false;
  std::string href;  // the href attribute, entities decoded
};

// Builds the shown text (and, for markup, the spans around it) from the document's events.
class Builder {
 public:
  Builder(bool plain, std::string_view link_color) : plain_(plain), link_color_(link_color) {}

  // In plain text a link's own text is not shown: its address is, when the link ends.
  bool Hidden() const { return skip_ > 0 || (plain_ && in_link_); }

  // Collapses blanks across calls: a blank only sets pending_space_, and the next visible
  // character pays it out as one space. In "a <b> b</b>" the blanks on both sides of the tag
  // become a single space.
  void Text(std::string_view raw) {
    if (Hidden()) return;
    std::string chunk;
    for (const char c : raw) {
      if (IsBlank(c)) {
        pending_space_ = true;
        continue;
      }
      if (pending_space_) FlushSpace(chunk);
      chunk += c;
    }
    Emit(chunk);
  }
  // Text that is one character already decoded (an entity): never a blank to collapse.
  void Character(std::string_view decoded) {
    if (Hidden()) return;
    std::string chunk;
    if (pending_space_) FlushSpace(chunk);
    chunk += decoded;
    Emit(chunk);
  }

  void Open(const Tag& tag) {
    const std::string& n = tag.name;
    // A counter, so that a <title> closing inside <head> does not end the hiding. While it is
    // above zero, other tags change nothing.
    if (n == "head" || n == "title" || n == "style" || n == "script") ++skip_;
    if (skip_ > 0) return;
    // Styles are counted too: in <b><strong>x</strong>y</b> the y stays bold.
    if (n == "b" || n == "strong") ++bold_;
    else if (n == "i" || n == "em") ++italic_;
    else if (n == "u") ++underline_;
    else if (n == "br") LineBreak();
    else if (n == "p") ParagraphBreak();
    else if (n == "a") {
      link_ = tag.href;
      in_link_ = true;
      link_begin_ = std::nullopt;
    }
  }
  void Close(const Tag& tag) {
    const std::string& n = tag.name;
    if (n == "head" || n == "title" || n == "style" || n == "script") {
      if (skip_ > 0) --skip_;
      return;
    }
    if (skip_ > 0) return;
    // The > 0 tests ignore a stray closing tag; a counter at -1 would cancel the next opening one.
    if ((n == "b" || n == "strong") && bold_ > 0) --bold_;
    else if ((n == "i" || n == "em") && italic_ > 0) --italic_;
    else if (n == "u" && underline_ > 0) --underline_;
    else if (n == "p") ParagraphBreak();
    else if (n == "a" && in_link_) EndLink();
  }

  HtmlMarkup Finish() {
    // A link left open is closed here, or plain text would lose its address and markup its entry
    // in links.
    if (in_link_) EndLink();
    return std::move(result_);
  }

 private:
  void FlushSpace(std::string& chunk) {
    pending_space_ = false;
    // At the start of a line the space is dropped; further into a chunk it joins the chunk and
    // takes its style.
    if (at_line_start_ && chunk.empty()) return;
    // A space before a run's first word keeps out of its style (and out of a link).
    if (chunk.empty()) {
      Append(" ", false);
      return;
    }
    chunk += ' ';
  }

  void Emit(const std::string& chunk) {
    if (chunk.empty()) return;
    // The break is written only now that text follows, and tops the text up to two line feeds:
    // after "a<br>" one is added, after "a" two. An empty result gets none, so a first paragraph
    // opens without a blank line.
    if (pending_paragraph_) {
      pending_paragraph_ = false;
      if (!result_.text.empty()) {
        while (!result_.text.ends_with("\n\n")) Append("\n", false);
      }
    }
    // Taken after any owed space or break is written, so the link begins at its first visible
    // byte.
    if (in_link_ && !link_begin_) link_begin_ = result_.text.size();
    Append(chunk, true);
    at_line_start_ = false;
  }

  // Keeps text and markup in step: the same bytes go to both, escaped in the markup. Each styled
  // chunk gets a complete span of its own, so badly nested tags such as <b><i>x</b></i> still give
  // well-formed markup.
  void Append(std::string_view text, bool styled) {
    result_.text += text;
    if (plain_) return;
    const std::string escaped = EscapeMarkup(text);
    const bool link = styled && in_link_;
    if (!styled || (bold_ == 0 && italic_ == 0 && underline_ == 0 && !link)) {
      result_.markup += escaped;
      return;
    }
    std::string span = "<span";
    if (bold_ > 0) span += " weight=\"bold\"";
    if (italic_ > 0) span += " style=\"italic\"";
    if (underline_ > 0) span += " underline=\"single\"";
    if (link) span += " foreground=\"" + EscapeMarkup(link_color_) + "\"";
    result_.markup += span + ">" + escaped + "</span>";
  }

  void LineBreak() {
    pending_space_ = false;
    pending_paragraph_ = false;
    Append("\n", false);
    at_line_start_ = true;
  }
  // Only notes the break, so "</p><p>" asks twice and yields one blank line. LineBreak writes at
  // once, so several <br> in a row add up.
  void ParagraphBreak() {
    pending_space_ = false;
    pending_paragraph_ = true;
    at_line_start_ = true;
  }

  void EndLink() {
    // Cleared first, because in plain mode Hidden() would otherwise suppress the address that Text
    // is about to write.
    in_link_ = false;
    if (plain_) {
      std::string address = link_;
      if (Lower(address.substr(0, 7)) == "mailto:") address.erase(0, 7);
      Text(address);
    } else if (link_begin_) {
      // A link that showed no text has no link_begin_ and is not listed.
      result_.links.push_back(HtmlLink{*link_begin_, result_.text.size(), link_});
    }
    link_.clear();
    link_begin_ = std::nullopt;
  }

  const bool plain_;
  const std::string link_color_;
  HtmlMarkup result_;
  int skip_ = 0;
  int bold_ = 0;
  int italic_ = 0;
  int underline_ = 0;
  bool in_link_ = false;
  std::string link_;
  std::optional<size_t> link_begin_;
  bool pending_space_ = false;
  bool pending_paragraph_ = false;
  bool at_line_start_ = true;
};

// The text of an attribute value with its entities decoded.
std::string DecodeAttribute(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '&') {
      const size_t semi = value.find(';', i + 1);
      // The limit allows names of up to nine characters, enough for "#x10FFFF", and keeps a
      // distant semicolon from being taken for the entity's end.
      if (semi != std::string_view::npos && semi - i <= 10) {
        if (auto decoded = DecodeEntity(value.substr(i + 1, semi - i - 1))) {
          out += *decoded;
          i = semi;
          continue;
        }
      }
    }
    out += value[i];
  }
  return out;
}

// Reads the tag that starts at html[at] == '<'; answers the index after its '>', or nothing when no tag
// starts there.
std::optional<size_t> ReadTag(std::string_view html, size_t at, Tag& tag) {
  size_t i = at + 1;
  tag = Tag{};
  if (i < html.size() && html[i] == '/') {
    tag.closing = true;
    ++i;
  }
  // A letter must follow, so the "<" in "a < b" stays text.
  if (i >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i]))) return std::nullopt;
  const size_t name_begin = i;
  while (i < html.size() && std::isalnum(static_cast<unsigned char>(html[i]))) ++i;
  tag.name = Lower(html.substr(name_begin, i - name_begin));
  // Each turn consumes at least one character, if only a lone "=" with no name before it, so odd
  // input cannot stall the loop.
  while (i < html.size() && html[i] != '>') {
    if (IsBlank(html[i]) || html[i] == '/') {
      ++i;
      continue;
    }
    const size_t attr_begin = i;
    while (i < html.size() && !IsBlank(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') ++i;
    const std::string attribute = Lower(html.substr(attr_begin, i - attr_begin));
    while (i < html.size() && IsBlank(html[i])) ++i;
    std::string value;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && IsBlank(html[i])) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const char quote = html[i];
        const size_t end = html.find(quote, i + 1);
        // An unclosed quote means no tag: the caller then keeps the "<" as text.
        if (end == std::string_view::npos) return std::nullopt;
        value = std::string(html.substr(i + 1, end - i - 1));
        i = end + 1;
      } else {
        // An unquoted value ends at a blank or ">" but keeps its slashes, so href=a/b is read
        // whole.
        const size_t value_begin = i;
        while (i < html.size() && !IsBlank(html[i]) && html[i] != '>') ++i;
        value = std::string(html.substr(value_begin, i - value_begin));
      }
    }
    if (attribute == "href") tag.href = DecodeAttribute(value);
  }
  if (i >= html.size()) return std::nullopt;
  return i + 1;
}

HtmlMarkup Convert(std::string_view html, bool plain, std::string_view link_color) {
  Builder builder(plain, link_color);
  size_t text_begin = 0;
  size_t i = 0;
  // The pending run is [text_begin, i). Each recognised piece flushes it first, to keep source
  // order, then moves both indexes past itself; anything unrecognised falls through to ++i and
  // stays in the run.
  auto flush = [&](size_t end) {
    if (end > text_begin) builder.Text(html.substr(text_begin, end - text_begin));
  };
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      // Tested before the general "<!" case, which would stop at the first ">" inside the comment.
      // An unclosed comment drops the rest of the input.
      if (html.substr(i, 4) == "<!--") {
        flush(i);
        const size_t end = html.find("-->", i + 4);
        i = end == std::string_view::npos ? html.size() : end + 3;
        text_begin = i;
        continue;
      }
      if (html.substr(i, 2) == "<!" || html.substr(i, 2) == "<?") {
        flush(i);
        const size_t end = html.find('>', i);
        i = end == std::string_view::npos ? html.size() : end + 1;
        text_begin = i;
        continue;
      }
      Tag tag;
      if (const auto after = ReadTag(html, i, tag)) {
        flush(i);
        if (tag.closing) builder.Close(tag);
        else builder.Open(tag);
        i = *after;
        text_begin = i;
        continue;
      }
    } else if (c == '&') {
      const size_t semi = html.find(';', i + 1);
      if (semi != std::string_view::npos && semi - i <= 10) {
        if (auto decoded = DecodeEntity(html.substr(i + 1, semi - i - 1))) {
          flush(i);
          builder.Character(*decoded);
          i = semi + 1;
          text_begin = i;
          continue;
        }
      }
    }
    ++i;
  }
  flush(html.size());
  return builder.Finish();
}

}  // namespace

// One pass, so an "&" written here is not escaped again; input that is already escaped is, "&lt;"
// becoming "&amp;lt;".
std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

HtmlMarkup HtmlToMarkup(std::string_view html, std::string_view link_color) { return Convert(html, false, link_color); }

// The colour may be empty because Append returns before using it in plain mode.
std::string HtmlToPlainText(std::string_view html) { return Convert(html, true, {}).text; }

}  // namespace platform
