// Checks of what a screen shows, for the application's offscreen tests: which views are drawn over a view,
// and how well a label's text stands out from the pixels around it (the WCAG contrast ratio, measured on
// the rendered window).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {
class View;
class Window;
}  // namespace platform::ui

namespace lumavista::testing {

// The visible views drawn after `view` (its own subviews left out) whose frames on the window overlap
// its frame: empty when `view` is front-most wherever it overlaps others.
std::vector<platform::ui::View const*> ViewsDrawnOver(platform::ui::View const& view);

// WCAG 2 relative luminance of a 0x00RRGGBB pixel, and the contrast ratio of two luminances (1 to 21).
double RelativeLuminance(uint32_t pixel);
double ContrastRatio(double a, double b);

struct TextContrast {
  double ratio = 1.0;       // text against the background pixel least distinct from it (5% left out)
  double text = 0.0;        // luminance of the glyphs' solid pixels
  double background = 0.0;  // luminance of that background pixel
  int glyph_pixels = 0;     // pixels the text changes; 0 when it cannot be seen at all
  std::string describe() const;
};

// Renders `window` with the text shown and without it (`show_text(false)`, then `show_text(true)` again)
// and compares the two within `area` (window coordinates): the pixels the text changes are its glyphs,
// the pixels of the text-less rendering under and within 2 pixels of them are its background.
TextContrast MeasureTextContrast(platform::ui::Window& window, platform::ui::Rect area,
                                 std::function<void(bool shown)> const& show_text);

}  // namespace lumavista::testing
