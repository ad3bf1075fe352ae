// A small subset of HTML, for the application's own rich texts (the about blocks, mail bodies): turned into
// pango markup for the views, or into plain text for a mail program that takes no HTML.
//
// Understood: <b> and <strong> (bold), <i> and <em> (italic), <u> (underlined), <br> (a line break), <p>
// (a paragraph: a blank line between paragraphs), <a href="…"> (a link), and the entities &amp; &lt; &gt;
// &quot; &apos; &nbsp; &copy; &reg; &trade; and numeric ones (&#174; &#xAE;). The content of <head>,
// <title>, <style> and <script> is left out; any other tag is dropped and its content kept. Runs of
// blanks (space, tab, line break) are one space, as a browser shows them, and a line starts with no blank.
// An entity that is not understood stays as written; a "<" that starts no tag is text. Comments
// ("<!-- … -->") and declarations ("<!DOCTYPE …>") are dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A link of the shown text: bytes [begin, end) of HtmlMarkup::text.
struct HtmlLink {
  size_t begin = 0;
  size_t end = 0;
  std::string href;
};

struct HtmlMarkup {
  std::string markup;            // pango markup
  std::string text;              // the text the markup shows (what pango lays out, byte for byte)
  std::vector<HtmlLink> links;   // in the order of the text
};

// The document as pango markup; links in `link_color` ("#RRGGBB"), not underlined.
HtmlMarkup HtmlToMarkup(std::string_view html, std::string_view link_color);

// The document as plain text: each link is shown as its address (a mailto link as the mail address),
// whatever its text; paragraphs are separated by a blank line.
std::string HtmlToPlainText(std::string_view html);

// `text` with "&", "<", ">", '"' and "'" written as entities, for HTML or pango markup.
std::string EscapeMarkup(std::string_view text);

}  // namespace platform
