// The HTML subset of the application's rich texts: pango markup with the links' places in the shown text,
// and plain text with links shown as their addresses.
#include "platform/core/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::HtmlToMarkup;
using platform::HtmlToPlainText;

// The two strings differ in length: "&amp;" is a single "&" in text but stays escaped in markup,
// so an offset into text is no offset into markup.
TEST(HtmlText, StylesBecomeSpansAndTheShownTextIsWhatPangoLaysOut) {
  const platform::HtmlMarkup m = HtmlToMarkup("<b>Bold</b> and <i>italic</i> &amp; <u>under</u>", "#0066CC");
  EXPECT_EQ(m.text, "Bold and italic & under");
  EXPECT_EQ(m.markup,
            "<span weight=\"bold\">Bold</span> and <span style=\"italic\">italic</span> &amp; "
            "<span underline=\"single\">under</span>");
  EXPECT_TRUE(m.links.empty());
}

TEST(HtmlText, BlanksCollapseAsInABrowserAndBreaksStartLines) {
  struct Case {
    const char* html;
    const char* text;
  };
  // A blank next to a break is dropped, while no-break spaces are kept one by one. A "<" followed
  // by a blank is plain text, and an unknown tag goes but its content stays. References that name
  // no character stay as typed: an unknown name, zero, the surrogate D800, and 110000, one past
  // the last code point.
  const Case cases[] = {
      {"  one \n\t two  ", "one two"},
      {"line<br>next", "line\nnext"},
      {"line <br/> next", "line\nnext"},
      {"<p>first</p>\n<p>second</p>", "first\n\nsecond"},
      {"a&nbsp;&nbsp;b", "a\u00A0\u00A0b"},
      {"&reg;&trade;&copy; &#174;&#xAE; &bogus; & x", "\u00AE\u2122\u00A9 \u00AE\u00AE &bogus; & x"},
      {"1 < 2 > 0", "1 < 2 > 0"},
      {"<!DOCTYPE html><html><head><title>T</title><style>b{}</style></head><body>body<!-- note --></body></html>",
       "body"},
      {"<span class=\"x\">kept</span> <blink>too</blink>", "kept too"},
      {"&#0; &#xD800; &#x110000;", "&#0; &#xD800; &#x110000;"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlToMarkup(c.html, "#000000").text, c.text) << c.html;
}

TEST(HtmlText, LinksAreColouredAndTheirRangesCoverTheirTextOnly) {
  const std::string html = "Try <a href=\"https://example.org/a?b=1&amp;c=2\">the studio</a>, now.";
  const platform::HtmlMarkup m = HtmlToMarkup(html, "#0066CC");
  EXPECT_EQ(m.text, "Try the studio, now.");
  ASSERT_EQ(m.links.size(), 1u);
  // The address comes out with its entities decoded: "&amp;" in the attribute is "&" here.
  EXPECT_EQ(m.links[0].href, "https://example.org/a?b=1&c=2");
  // The range is half-open and counts from the start of text: "Try " takes 4 bytes, so the link
  // runs from 4 to 14.
  EXPECT_EQ(m.text.substr(m.links[0].begin, m.links[0].end - m.links[0].begin), "the studio");
  EXPECT_NE(m.markup.find("<span foreground=\"#0066CC\">the studio</span>"), std::string::npos);
  // A blank before the link's first word stays outside it.
  const platform::HtmlMarkup spaced = HtmlToMarkup("at<a href='https://e.org/'> e.org</a>", "#0066CC");
  // The shown text is "at e.org": the blank sits at 2, so the link begins at 3.
  ASSERT_EQ(spaced.links.size(), 1u);
  EXPECT_EQ(spaced.text.substr(spaced.links[0].begin, spaced.links[0].end - spaced.links[0].begin), "e.org");
}

TEST(HtmlText, TextFromTheDocumentCannotInjectMarkup) {
  const platform::HtmlMarkup m = HtmlToMarkup("&lt;span size='99999'&gt;x&lt;/span&gt; \"q\" 'a'", "#000000");
  EXPECT_EQ(m.text, "<span size='99999'>x</span> \"q\" 'a'");
  // The input has no tags or links, so the markup needs no span of its own and a "<" could only
  // come from the text.
  EXPECT_EQ(m.markup.find('<'), std::string::npos);
  // Both kinds of quote are escaped too, which keeps the result whole inside a quoted attribute.
  EXPECT_EQ(platform::EscapeMarkup("<a href=\"x\">'&'"), "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;");
}

TEST(HtmlText, PlainTextShowsEachLinkAsItsAddress) {
  EXPECT_EQ(HtmlToPlainText("More at <a href=\"https://example.org/show\">our page</a>."),
            "More at https://example.org/show.");
  // The "mailto:" scheme is left out of the shown address.
  EXPECT_EQ(HtmlToPlainText("Write to <a href=\"mailto:help@example.org\">us</a>"), "Write to help@example.org");
  // The address replaces the link's own text, so a link that already shows its address gives it
  // once.
  EXPECT_EQ(HtmlToPlainText("<b>Cool!</b>  Really.<br><br>Find out more at <a href=\"https://e.org\">https://e.org</a>."),
            "Cool! Really.\n\nFind out more at https://e.org.");
  EXPECT_EQ(HtmlToPlainText(""), "");
  // An unclosed link still shows its address.
  EXPECT_EQ(HtmlToPlainText("see <a href=\"https://e.org\">here"), "see https://e.org");
}

}  // namespace
