// Text through pango: the system font's metrics, wrapping, the one-line minimum, tail truncation at
// character boundaries, and where drawn text lands.
#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/text.h"

namespace {

using namespace platform::ui;

constexpr char kEllipsis[] = "\u2026";

// A white surface with `draw` applied, and helpers to find its ink.
struct Canvas {
  Canvas(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)), cr(cairo_create(surface)) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  bool inked(int x, int y) {
    cairo_surface_flush(surface);
    auto const* row =
        reinterpret_cast<uint32_t const*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
    return (row[x] & 0xFF) < 160;
  }
  // The first and last inked column and row, or -1s.
  struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
  };
  Box ink() {
    Box b;
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (!inked(x, y)) continue;
        if (b.left < 0 || x < b.left) b.left = x;
        if (x > b.right) b.right = x;
        if (b.top < 0) b.top = y;
        b.bottom = y;
      }
    }
    return b;
  }

  cairo_surface_t* surface;
  cairo_t* cr;
};

bool endsWith(std::string const& s, std::string const& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Glyphs that no installed font has, which pango draws as boxes, in `text` laid out in the system font.
int UnknownGlyphs(char const* text) {
  Canvas canvas(8, 8);
  PangoLayout* layout = pango_cairo_create_layout(canvas.cr);
  PangoFontDescription* desc = pango_font_description_from_string(Font::kSystemFamily);
  pango_font_description_set_absolute_size(desc, 15 * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_layout_set_text(layout, text, -1);
  const int unknown = pango_layout_get_unknown_glyphs_count(layout);
  pango_font_description_free(desc);
  g_object_unref(layout);
  return unknown;
}

// Names in the scripts captions meet draw with real glyphs, never a missing glyph's box: pango falls back
// from the system font to the CJK font and to the colour emoji font that scripts/setup.sh installs.
TEST(SystemFont, FallsBackToFontsThatDrawChineseJapaneseKoreanAndEmoji) {
  for (char const* text : {"Chélsea Ünïcode 猫", "東京タワー", "서울의 봄", "Winter 🎿 Trip"})
    EXPECT_EQ(UnknownGlyphs(text), 0) << text;
  EXPECT_GE(UnknownGlyphs("\u0378"), 1) << "an unassigned code point has no glyph anywhere";
}

TEST(SystemFont, HasMetricsForEverySizeAndStyleTheScreensUseWithTheXHeightOfItsInk) {
  for (float size : {12.0f, 14.0f, 15.0f, 16.0f, 22.0f}) {
    for (Font font : {Font::system(size), Font::boldSystem(size), Font::italicSystem(size)}) {
      SCOPED_TRACE(testing::Message() << size << (font.bold ? " bold" : "") << (font.italic ? " italic" : ""));
      const FontMetrics m = font.metrics();
      EXPECT_GT(m.xHeight, 0.4f * size);
      EXPECT_LT(m.xHeight, 0.65f * size);
      EXPECT_GT(m.capHeight, m.xHeight);
      EXPECT_LT(m.capHeight, m.ascent);
      EXPECT_GE(m.lineHeight, m.ascent + m.descent - 1.0f);
      EXPECT_LE(m.lineHeight, 1.5f * size);

      // The top of a drawn "x" sits x-height above the baseline (the line's top plus the ascent).
      Canvas canvas(60, 60);
      drawText(canvas.cr, "x", font, Rect(5, 5, kUnbounded, kUnbounded), Color::black());
      const Canvas::Box ink = canvas.ink();
      ASSERT_GE(ink.top, 0);
      const float baseline = 5.0f + m.ascent;
      EXPECT_NEAR(baseline - static_cast<float>(ink.top), m.xHeight, 1.5f);
    }
  }
  // Larger fonts are larger.
  EXPECT_LT(Font::system(12).metrics().lineHeight, Font::system(22).metrics().lineHeight);
}

TEST(MeasureText, WrapsWithinAWidthAndKeepsTheLinesThatFitAndAlwaysTheFirst) {
  const Font font = Font::system(14);
  const float line = font.metrics().lineHeight;
  const std::string text = "The quick brown fox jumps over the lazy dog and keeps on running far away";
  const Size one = measureText(text, font);
  EXPECT_NEAR(one.height, line, 1.0f);
  EXPECT_GT(one.width, 300.0f);

  const Size wrapped = measureText(text, font, Size{120, kUnbounded});
  EXPECT_LE(wrapped.width, 120.0f);
  EXPECT_GE(wrapped.height, 4.0f * line - 1.0f);

  const Size two = measureText(text, font, Size{120, 2.0f * line + 1.0f});
  EXPECT_NEAR(two.height, 2.0f * line, 1.0f);

  // A height below one line (the comment overlays constrain to the x-height) still gives one line.
  const Size below = measureText(text, font, Size{120, font.metrics().xHeight}, LineBreak::kTailTruncation);
  EXPECT_NEAR(below.height, line, 1.0f);
  EXPECT_LE(below.width, 120.0f);

  // A word longer than the width breaks between characters.
  const Size long_word = measureText("Supercalifragilisticexpialidocious", font, Size{60, kUnbounded});
  EXPECT_LE(long_word.width, 60.0f);
  EXPECT_GT(long_word.height, 2.0f * line);

  EXPECT_EQ(measureText("", font), (Size{0, 0}));
  EXPECT_NEAR(measureText("a\nb", font).height, 2.0f * line, 1.0f);
}

// Byte offsets of the characters that may not start a cut: combining marks and emoji modifiers.
bool continuesCluster(std::string const& text, size_t byte) {
  if (byte >= text.size()) return false;
  const gunichar c = g_utf8_get_char(text.c_str() + byte);
  return g_unichar_ismark(c) || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x200D;
}

TEST(TruncateTail, CutsAtCharacterBoundariesWithAnEllipsisAndFitsTheWidth) {
  const Font font = Font::system(14);
  const std::vector<std::string> texts = {
      "Sunset over the harbour, painted in oil by Lumavista",
      "Zo\u00eb 42: \u00fcber na\u00efve caf\u00e9s \u00e0 la cr\u00e8me",
      "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u306f\u3068\u3066\u3082\u9577\u3044",
      "\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD",
      "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
      "\u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439\u0442\u0435, \u043c\u0438\u0440!",
  };
  for (std::string const& text : texts) {
    const float full = measureText(text, font).width;
    for (float width = 0.0f; width <= full + 10.0f; width += 3.0f) {
      SCOPED_TRACE(testing::Message() << text << " in " << width);
      const std::string shown = truncateTail(text, font, width);
      ASSERT_TRUE(g_utf8_validate(shown.c_str(), static_cast<gssize>(shown.size()), nullptr));
      if (!shown.empty()) {
        EXPECT_LE(measureText(shown, font).width, std::ceil(width));
      }
      if (shown == text) {
        EXPECT_LE(full, std::ceil(width));
        continue;
      }
      if (shown.empty()) {
        EXPECT_GT(measureText(kEllipsis, font).width, width);
        continue;
      }
      ASSERT_TRUE(endsWith(shown, kEllipsis));
      const std::string kept = shown.substr(0, shown.size() - std::string(kEllipsis).size());
      EXPECT_EQ(text.compare(0, kept.size(), kept), 0);
      EXPECT_FALSE(continuesCluster(text, kept.size()));
    }
  }
}

TEST(TruncateTail, KeepsTheLongestBeginningThatFits) {
  const Font font = Font::system(14);
  const std::string text = "abcdefghijklmnopqrstuvwxyz";
  const std::string shown = truncateTail(text, font, 100.0f);
  ASSERT_TRUE(endsWith(shown, kEllipsis));
  const std::string kept = shown.substr(0, shown.size() - 3);
  const std::string longer = text.substr(0, kept.size() + 1) + kEllipsis;
  EXPECT_GT(measureText(longer, font).width, 100.0f);
  EXPECT_EQ(truncateTail(text, font, 10000.0f), text);
  EXPECT_EQ(truncateTail("two words", font, measureText("two w", font).width + 1.0f).find(" \u2026"), std::string::npos);
}

TEST(TruncateTail, ReplacesBadUtf8InsteadOfFailing) {
  const Font font = Font::system(14);
  const std::string bad = "abc\xff\xfe" "def\xc3";
  const std::string shown = truncateTail(bad, font, 1000.0f);
  EXPECT_TRUE(g_utf8_validate(shown.c_str(), static_cast<gssize>(shown.size()), nullptr));
  EXPECT_NE(shown.find("\ufffd"), std::string::npos);
  EXPECT_GT(measureText(bad, font).width, 0.0f);
}

TEST(DrawText, CentresLinesInTheRectangleAndTruncatesTheLastKeptLine) {
  const Font font = Font::boldSystem(14);
  {
    Canvas canvas(200, 40);
    const Size drawn = drawText(canvas.cr, "Photo Library", font, Rect(0, 5, 200, 30), Color::black(),
                                LineBreak::kTailTruncation, TextAlignment::kCenter);
    const Canvas::Box ink = canvas.ink();
    EXPECT_NEAR((ink.left + ink.right + 1) / 2.0, 100.0, 2.0);
    EXPECT_NEAR(drawn.width, static_cast<float>(ink.right - ink.left + 1), 3.0f);
  }
  {
    // Two lines fit; the rest of the text goes and the second line ends in an ellipsis inside the width.
    const float line = font.metrics().lineHeight;
    Canvas canvas(200, 100);
    const std::string text = "A long caption that will never fit into two short lines of text";
    const Size drawn = drawText(canvas.cr, text, font, Rect(10, 10, 120, 2.0f * line), Color::black(),
                                LineBreak::kTailTruncation, TextAlignment::kLeft);
    EXPECT_NEAR(drawn.height, 2.0f * line, 1.0f);
    const Canvas::Box ink = canvas.ink();
    EXPECT_GE(ink.left, 10);
    EXPECT_LT(ink.right, 130);
    EXPECT_LT(ink.bottom, static_cast<int>(10.0f + 2.0f * line + 1.0f));
  }
  {
    // Right alignment puts the ink against the right edge.
    Canvas canvas(200, 40);
    drawText(canvas.cr, "More", Font::system(14), Rect(0, 5, 190, 30), Color::black(), LineBreak::kWordWrap,
             TextAlignment::kRight);
    EXPECT_NEAR(canvas.ink().right, 189, 2);
  }
}

}  // namespace
