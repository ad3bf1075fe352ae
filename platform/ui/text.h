// Text: fonts, metrics, measuring and drawing, with pango through fontconfig.
//
// The "system font" is DejaVu Sans (fonts-dejavu-core and -extra), in the sizes the screens use (12, 14, 15,
// 16 and 22 points), plain, bold or italic. A point is a pixel: a 14-point font is 14 pixels to the em.
// Characters it lacks come from the fonts fontconfig falls back to (scripts/setup.sh installs a colour emoji
// font and a CJK font for them).
// Metrics are hinted to whole pixels, so a text measures the same wherever it is drawn.
//
// Measuring and drawing lay the text out the same way. Within a width the text wraps: at word boundaries
// (a word longer than the width breaks between characters) or, with kCharacterWrap, between any
// characters; explicit line breaks always start a new line. Within a height, the lines that fit are
// kept, and always the first one, however small the height (a height below one line, such as a font's
// x-height, gives one line). With kTailTruncation the last kept line ends in an ellipsis "…" when text
// was left out, cut at a character boundary (a whole grapheme cluster: never inside a UTF-8 sequence,
// never between a letter and its combining mark). Text that is not valid UTF-8 shows U+FFFD for each bad
// sequence.
//
// Fonts and layouts are per thread (pango is not thread-safe); views measure and draw on the main thread.
#pragma once

#include <limits>
#include <string>
#include <string_view>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;

namespace platform::ui {

// No limit, for a width or height constraint ("the largest float").
inline constexpr float kUnbounded = std::numeric_limits<float>::max();

// Font metrics in points. ascent and descent are the font's line extents above and below the baseline;
// lineHeight is the distance from one baseline to the next; xHeight and capHeight are the heights of a
// lower-case "x" and of a capital letter above the baseline, from the font's tables (its ink when the
// font has none).
struct FontMetrics {
  float ascent = 0.0f;
  float descent = 0.0f;
  float lineHeight = 0.0f;
  float xHeight = 0.0f;
  float capHeight = 0.0f;
};

struct Font {
  static constexpr char const* kSystemFamily = "DejaVu Sans";

  std::string family = kSystemFamily;
  float size = 12.0f;  // points (pixels) to the em, above 0
  bool bold = false;
  bool italic = false;

  static Font system(float size) { return Font{kSystemFamily, size, false, false}; }
  static Font boldSystem(float size) { return Font{kSystemFamily, size, true, false}; }
  static Font italicSystem(float size) { return Font{kSystemFamily, size, false, true}; }

  // The metrics of this font as fontconfig resolves it (kept per thread after the first call).
  FontMetrics metrics() const;

  bool operator==(Font const&) const = default;
};

enum class LineBreak {
  kWordWrap,        // wrap at words
  kCharacterWrap,   // wrap between characters
  kTailTruncation,  // wrap at words; the last line kept ends in "…" when text was left out
};

enum class TextAlignment { kLeft, kCenter, kRight };

// The size the text takes laid out within `constraint` (kUnbounded for no limit): the widest line's width
// and the kept lines' height, rounded up to whole points. Empty text measures 0 x 0.
Size measureText(std::string_view text, Font const& font, Size constraint = {kUnbounded, kUnbounded},
                 LineBreak mode = LineBreak::kWordWrap);

// Draws the text laid out within `rect`'s width and height (as measureText with that constraint), its
// first line's top at rect's top, each line placed by `alignment` within rect's width (within the
// widest line when the width is kUnbounded). Lines are not clipped to the rectangle: the first line is
// drawn whole even when the rectangle is lower. Answers the size measureText gives.
Size drawText(cairo_t* cr, std::string_view text, Font const& font, Rect rect, Color color,
              LineBreak mode = LineBreak::kWordWrap, TextAlignment alignment = TextAlignment::kLeft);

// The text as one line fits into `width`: the text itself when it fits, else its longest beginning
// (trailing spaces dropped) followed by "…" that fits, or "" when not even "…" fits. Line breaks in
// the text count as spaces.
std::string truncateTail(std::string_view text, Font const& font, float width);

// Pango markup (<b>, <i>, <span size=...>, entities) laid out within `width` at word boundaries, in
// `font` unless the markup says otherwise: its size, and drawn with its top-left corner at rect's, all of
// it (not limited by rect's height). Markup that does not parse is laid out as the plain text it is.
Size measureMarkup(std::string_view markup, Font const& font, float width);
Size drawMarkup(cairo_t* cr, std::string_view markup, Font const& font, Rect rect, Color color);
// The byte offset, in the text the markup shows (its tags removed, its entities replaced), of the
// character under `point`, the markup laid out as measureMarkup lays it out with its top-left corner at
// (0, 0); -1 when the point is on no character (beside a line, below the last).
int markupIndexAtPoint(std::string_view markup, Font const& font, float width, Point point);

// The text as valid UTF-8: each bad sequence becomes U+FFFD.
std::string validUtf8(std::string_view text);

// Lets go of the calling thread's fonts and layouts and of fontconfig's caches, for a program about to
// exit (leak checkers then see nothing held). Text calls after it start afresh.
void releaseFonts();

}  // namespace platform::ui
