// A small bitmap font for the labels of the preview sheet: 5 x 7 capitals (small letters are drawn as
// capitals), digits and "-", ".", "(", ")", "/"; any other character is a blank.
#pragma once

#include "platform/graphics/image.h"

#include <cstdint>
#include <string>

namespace brushpreview {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;  // one blank column between letters

// Width in pixels of `text` drawn at `scale` (each font pixel a scale x scale square).
int text_width(std::string const& text, int scale);
// Draws `text` with its top-left corner at (x, y); pixels outside the sheet are skipped.
void draw_text(platform::PixelBuffer& sheet, int x, int y, std::string const& text, int scale, uint32_t colour);

}  // namespace brushpreview
