/*
 * Measures, draws, truncates and hit-tests text with pango layouts painted through cairo. Plain
 * text passes through layOut, which turns it into valid UTF-8, wraps it, keeps the lines that fit
 * the height and may replace the last one by a shortened text; measureText takes the size from
 * that result and drawText paints it. Markup has its own shorter path through markupLayout. Both
 * build on makeLayout, which takes the pango context from thread-local state that is created on
 * first use, also holds found font metrics, and is emptied by releaseFonts.
 */
#include "platform/ui/text.h"

#include <cairo.h>
#include <hb-ot.h>
#include <hb.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/ui/drawing.h"

namespace platform::ui {

namespace {

constexpr char kEllipsis[] = "\u2026";

// Taking void* lets one deleter serve both PangoLayout and PangoFont. Each pointer so wrapped must
// own a reference, since this drops one.
struct GObjectUnref {
  void operator()(void* object) const noexcept { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;
using FontPtr = std::unique_ptr<PangoFont, GObjectUnref>;

struct DescriptionFree {
  void operator()(PangoFontDescription* d) const noexcept { pango_font_description_free(d); }
};
using DescriptionPtr = std::unique_ptr<PangoFontDescription, DescriptionFree>;

using FontKey = std::tuple<std::string, float, bool, bool>;

// The calling thread's pango context and the metrics found so far.
struct TextState {
  // An owned reference, null until context() first needs it and again after reset().
  PangoContext* context = nullptr;
  std::map<FontKey, FontMetrics> metrics;

  TextState() = default;
  // A copy would hold the same pointer without a reference of its own, and both destructors would
  // unref it.
  TextState(TextState const&) = delete;
  TextState& operator=(TextState const&) = delete;
  ~TextState() { reset(); }
  // The null check matters because the destructor also runs on threads that never used text.
  // Setting the pointer back to null makes a second reset harmless and lets context() build a new
  // one later.
  void reset() {
    if (context != nullptr) g_object_unref(context);
    context = nullptr;
    metrics.clear();
  }
};
thread_local TextState t_text;

// The returned pointer is borrowed from t_text: callers must not unref it, nor keep it past a
// reset.
PangoContext* context() {
  if (t_text.context == nullptr) {
    PangoContext* made = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(made, options);
    // The pango context keeps its own copy of the options, so they are freed here.
    cairo_font_options_destroy(options);
    t_text.context = made;
  }
  return t_text.context;
}

DescriptionPtr describe(Font const& font) {
  DescriptionPtr desc(pango_font_description_new());
  pango_font_description_set_family(desc.get(), font.family.c_str());
  pango_font_description_set_weight(desc.get(), font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc.get(), font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // NaN, infinite, zero and negative sizes become 1, and the next line caps the rest at 4096. A
  // size of 14 is passed on as 14 * 1024 = 14336 pango units. An absolute size is in device units,
  // so no screen resolution enters into it.
  const double size = std::isfinite(font.size) && font.size > 0.0f ? font.size : 1.0;
  pango_font_description_set_absolute_size(desc.get(), std::min(size, 4096.0) * PANGO_SCALE);
  return desc;
}


LayoutPtr makeLayout(std::string const& text, Font const& font, float width, LineBreak mode) {
  LayoutPtr layout(pango_layout_new(context()));
  DescriptionPtr desc = describe(font);
  pango_layout_set_font_description(layout.get(), desc.get());
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  // Without a width set, pango breaks only at explicit line breaks. An infinite or NaN width also
  // fails this test and counts as unbounded.
  if (width < kUnbounded) {
    // The lower bound matters because pango reads -1 as "no width", so a negative width must
    // become 0. The upper bound keeps the product within an int: 1,000,000 * 1024 is about 1.02
    // billion.
    const double limited = std::clamp(static_cast<double>(width), 0.0, 1.0e6);
    pango_layout_set_width(layout.get(), static_cast<int>(limited * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), mode == LineBreak::kCharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  }
  return layout;
}

// Unrounded, so that fit tests compare true widths. Text with line breaks would give its widest
// line, which is why truncateValid replaces them first.
float lineWidth(std::string const& text, Font const& font) {
  LayoutPtr layout = makeLayout(text, font, kUnbounded, LineBreak::kWordWrap);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return static_cast<float>(logical.width) / PANGO_SCALE;
}

// One byte replaces one byte, so offsets into the text stay the same; "\r\n" becomes two spaces.
void replaceLineBreaks(std::string& text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
}

// Needs valid UTF-8, because the loop below steps with g_utf8_next_char. It collects the possible
// cuts, then searches them by halves, laying out one candidate per step.
std::string truncateValid(std::string text, Font const& font, float width) {
  replaceLineBreaks(text);
  if (lineWidth(text, font) <= width) return text;
  // Byte offsets of the places a line may end: grapheme cluster boundaries.
  LayoutPtr layout = makeLayout(text, font, kUnbounded, LineBreak::kWordWrap);
  int attr_count = 0;
  // The array belongs to the layout and has one entry per character plus one for the end of the
  // text.
  PangoLogAttr const* attrs = pango_layout_get_log_attrs_readonly(layout.get(), &attr_count);
  std::vector<size_t> cuts;
  char const* at = text.c_str();
  for (int i = 0; i < attr_count; ++i) {
    const size_t byte = static_cast<size_t>(at - text.c_str());
    // The end position is no cut: it would be the whole text, already found too wide.
    if (byte >= text.size()) break;
    if (attrs[i].is_cursor_position) cuts.push_back(byte);
    at = g_utf8_next_char(at);
  }
  // In "ab cd" the cuts 2 and 3 both give "ab…", since the space is dropped.
  auto candidate = [&](size_t cut) {
    std::string shown = text.substr(0, cut);
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\t')) shown.pop_back();
    return shown + kEllipsis;
  };
  // The longest beginning that fits with its ellipsis: widths grow with the cut.
  size_t low = 0, high = cuts.size();  // cuts[0, low) fit; cuts[high, end) do not
  // With five cuts of which three fit, mid is 2 (fits, low = 3), then 4 and 3 (too wide, high =
  // 3). The loop ends with low = 3, and cuts[low - 1] is the last that fits.
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (lineWidth(candidate(cuts[mid]), font) <= width) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == 0) return lineWidth(kEllipsis, font) <= width ? std::string(kEllipsis) : std::string();
  return candidate(cuts[low - 1]);
}

// One line of laid-out text, in points relative to the layout's top-left corner.
struct Line {
  int index = 0;        // in the pango layout
  float x = 0.0f;       // left edge, after alignment
  float top = 0.0f;
  float baseline = 0.0f;
  float width = 0.0f;
  float bottom = 0.0f;
  bool truncated = false;
  std::string shown;    // the text drawn instead of the layout's line when truncated
};

// The lines refer to the layout by index, so the two must be kept together. For empty text the
// layout is null and there are no lines.
struct LaidOutText {
  LayoutPtr layout;
  std::vector<Line> lines;
  Size size;
};

LaidOutText layOut(std::string_view raw, Font const& font, Size constraint, LineBreak mode, TextAlignment alignment) {
  LaidOutText out;
  if (raw.empty()) return out;
  std::string text = validUtf8(raw);
  out.layout = makeLayout(text, font, constraint.width, mode);
  PangoLayout* layout = out.layout.get();
  switch (alignment) {
    case TextAlignment::kLeft:
      pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
      break;
    case TextAlignment::kCenter:
      pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
      break;
    case TextAlignment::kRight:
      pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
      break;
  }
  // The full count, taken before the height limit, later shows whether lines were left out.
  const int line_count = pango_layout_get_line_count(layout);
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  int index = 0;
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    Line line;
    line.index = index;
    line.x = static_cast<float>(logical.x) / PANGO_SCALE;
    line.top = static_cast<float>(logical.y) / PANGO_SCALE;
    line.width = static_cast<float>(logical.width) / PANGO_SCALE;
    line.bottom = static_cast<float>(logical.y + logical.height) / PANGO_SCALE;
    line.baseline = static_cast<float>(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE;
    if (index > 0 && line.bottom > constraint.height) break;
    out.lines.push_back(std::move(line));
    ++index;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);

  if (mode == LineBreak::kTailTruncation && static_cast<int>(out.lines.size()) < line_count) {
    Line& last = out.lines.back();
    PangoLayoutLine* first_cut = pango_layout_get_line_readonly(layout, last.index);
    last.truncated = true;
    // Starts from everything after the last kept line's beginning, not just that line, so words
    // pango had wrapped onto later lines can fill it. Line breaks turn into spaces: "a\nb" in a
    // wide, one-line space shows as "a b", with no ellipsis as nothing is lost.
    last.shown = truncateValid(text.substr(static_cast<size_t>(first_cut->start_index)), font, constraint.width);
    last.width = lineWidth(last.shown, font);
    // The new text was not aligned by pango, so its x is worked out here. Without a width the line
    // is its own room, as subtracting from kUnbounded would push it far off.
    const float room = constraint.width < kUnbounded ? constraint.width : last.width;
    switch (alignment) {
      case TextAlignment::kLeft:
        last.x = 0.0f;
        break;
      case TextAlignment::kCenter:
        // Rounded down to a whole pixel: a room of 100 and a width of 63 give 18, not 18.5.
        last.x = std::floor((room - last.width) / 2.0f);
        break;
      case TextAlignment::kRight:
        last.x = room - last.width;
        break;
    }
  }
  float widest = 0.0f;
  for (Line const& line : out.lines) widest = std::max(widest, line.width);
  out.size = Size{std::ceil(widest), std::ceil(out.lines.back().bottom - out.lines.front().top)};
  return out;
}

}  // namespace

namespace {

// Markup laid out within `width` at word boundaries; markup that does not parse stays plain text.
LayoutPtr markupLayout(std::string_view raw, Font const& font, float width) {
  const std::string text = validUtf8(raw);
  LayoutPtr layout = makeLayout(text, font, width, LineBreak::kWordWrap);
  const int length = static_cast<int>(text.size());
  // A trial parse that discards its results. When it fails, the layout keeps the plain text
  // makeLayout gave it; when it succeeds, set_markup replaces that text and adds the markup's
  // attributes over the base font.
  if (pango_parse_markup(text.data(), length, 0, nullptr, nullptr, nullptr, nullptr)) {
    pango_layout_set_markup(layout.get(), text.data(), length);
  }
  return layout;
}

Size layoutSize(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return Size{std::ceil(static_cast<float>(logical.width) / PANGO_SCALE),
              std::ceil(static_cast<float>(logical.height) / PANGO_SCALE)};
}

}  // namespace

Size measureMarkup(std::string_view markup, Font const& font, float width) {
  if (markup.empty()) return Size{};
  // The temporary LayoutPtr lives until the whole expression ends, so the raw pointer is valid
  // throughout layoutSize.
  return layoutSize(markupLayout(markup, font, width).get());
}

Size drawMarkup(cairo_t* cr, std::string_view markup, Font const& font, Rect rect, Color color) {
  if (markup.empty()) return Size{};
  rect = rect.standardized();
  LayoutPtr layout = markupLayout(markup, font, rect.width());
  cairo_save(cr);
  setSourceColor(cr, color);
  cairo_move_to(cr, rect.x(), rect.y());
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
  return layoutSize(layout.get());
}

int markupIndexAtPoint(std::string_view markup, Font const& font, float width, Point point) {
  // NaN would pass the comparisons below, as each is false for it, and converting it to int is
  // undefined.
  if (markup.empty() || !std::isfinite(point.x) || !std::isfinite(point.y)) return -1;
  LayoutPtr layout = markupLayout(markup, font, width);
  const Size size = layoutSize(layout.get());
  if (point.x < 0.0f || point.y < 0.0f || point.x >= size.width || point.y >= size.height) return -1;
  int index = 0;
  int trailing = 0;
  // Pango sets an index even for a point beside a line, so its return value decides. The trailing
  // part is ignored: both halves of a character give its start. In "<b>Hi</b> you" a point on the
  // "y" gives 3.
  const bool inside = pango_layout_xy_to_index(layout.get(), static_cast<int>(point.x * PANGO_SCALE),
                                               static_cast<int>(point.y * PANGO_SCALE), &index, &trailing);
  return inside ? index : -1;
}

// The result can be longer than the input: a lone bad byte becomes the three bytes of U+FFFD.
// Offsets into the result therefore need not match the original text.
std::string validUtf8(std::string_view text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::string(text);
  gchar* made = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string valid(made);
  g_free(made);
  return valid;
}

// Looks in the thread's map first; otherwise it asks the font, fills what is still missing by
// measuring, and stores the finished result. A font that failed to load is stored too, with its
// fallback values.
FontMetrics Font::metrics() const {
  const FontKey key{family, size, bold, italic};
  if (auto found = t_text.metrics.find(key); found != t_text.metrics.end()) return found->second;

  DescriptionPtr desc = describe(*this);
  FontPtr font(pango_context_load_font(context(), desc.get()));
  FontMetrics m;
  if (font != nullptr) {
    PangoFontMetrics* pm = pango_font_get_metrics(font.get(), nullptr);
    m.ascent = static_cast<float>(pango_font_metrics_get_ascent(pm)) / PANGO_SCALE;
    m.descent = static_cast<float>(pango_font_metrics_get_descent(pm)) / PANGO_SCALE;
    m.lineHeight = static_cast<float>(pango_font_metrics_get_height(pm)) / PANGO_SCALE;
    pango_font_metrics_unref(pm);
    // Borrowed from the PangoFont, so it is not released here.
    hb_font_t* hb = pango_font_get_hb_font(font.get());
    int x_scale = 0, y_scale = 0;
    if (hb != nullptr) hb_font_get_scale(hb, &x_scale, &y_scale);
    hb_position_t position = 0;
    const float em = static_cast<float>(pango_font_description_get_size(desc.get())) / PANGO_SCALE;
    // y_scale stays 0 when there is no HarfBuzz font, so this one test guards both the call and
    // the division.
    if (y_scale != 0 && hb_ot_metrics_get_position(hb, HB_OT_METRICS_TAG_X_HEIGHT, &position)) {
      // The position is in units where y_scale is one em: 7168 of 14336 is half an em, or 7 points
      // for a 14-point font.
      m.xHeight = static_cast<float>(position) / static_cast<float>(y_scale) * em;
    }
    if (y_scale != 0 && hb_ot_metrics_get_position(hb, HB_OT_METRICS_TAG_CAP_HEIGHT, &position)) {
      m.capHeight = static_cast<float>(position) / static_cast<float>(y_scale) * em;
    }
  }
  if (m.lineHeight <= 0.0f) m.lineHeight = m.ascent + m.descent;
  // A font without the heights in its tables: the ink of "x" and "H" above the baseline.
  auto inkAboveBaseline = [&](char const* glyph) {
    LayoutPtr layout = makeLayout(glyph, *this, kUnbounded, LineBreak::kWordWrap);
    PangoRectangle ink;
    pango_layout_get_extents(layout.get(), &ink, nullptr);
    // Both values count down from the layout's top: a baseline at 13 and ink starting at 5 give a
    // height of 8.
    return static_cast<float>(pango_layout_get_baseline(layout.get()) - ink.y) / PANGO_SCALE;
  };
  if (m.xHeight <= 0.0f) m.xHeight = inkAboveBaseline("x");
  if (m.capHeight <= 0.0f) m.capHeight = inkAboveBaseline("H");
  t_text.metrics.emplace(key, m);
  return m;
}

Size measureText(std::string_view text, Font const& font, Size constraint, LineBreak mode) {
  // Any alignment would do, since the size depends on line widths and heights, not on x.
  return layOut(text, font, constraint, mode, TextAlignment::kLeft).size;
}

Size drawText(cairo_t* cr, std::string_view text, Font const& font, Rect rect, Color color, LineBreak mode,
              TextAlignment alignment) {
  rect = rect.standardized();
  LaidOutText laid = layOut(text, font, rect.size, mode, alignment);
  // A clear colour skips the painting but still answers the size, so callers can rely on it for
  // placement.
  if (laid.lines.empty() || color.isClear()) return laid.size;
  cairo_save(cr);
  setSourceColor(cr, color);
  for (Line const& line : laid.lines) {
    if (line.truncated) {
      LayoutPtr single = makeLayout(line.shown, font, kUnbounded, LineBreak::kWordWrap);
      // show_layout starts from the layout's top-left corner, while show_layout_line below starts
      // from the baseline; hence top here and baseline there.
      cairo_move_to(cr, rect.x() + line.x, rect.y() + line.top);
      pango_cairo_show_layout(cr, single.get());
    } else {
      cairo_move_to(cr, rect.x() + line.x, rect.y() + line.baseline);
      pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(laid.layout.get(), line.index));
    }
  }
  cairo_restore(cr);
  return laid.size;
}

std::string truncateTail(std::string_view text, Font const& font, float width) {
  return truncateValid(validUtf8(text), font, width);
}

void releaseFonts() {
  // Drops this thread's context, which refers to the font map, before the default map itself is
  // let go. Other threads' state is untouched.
  t_text.reset();
  pango_cairo_font_map_set_default(nullptr);
  // fontconfig's own caches stay: the font map may still be finishing its start-up on a thread of its
  // own, and FcFini would then abort on caches in use. The leak checker is told about them instead
  // (scripts/lsan-suppressions.txt).
}

}  // namespace platform::ui
