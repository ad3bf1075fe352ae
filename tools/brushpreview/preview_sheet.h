// The brush preview: paints sample strokes of every variant of a brush category with the real engine on a
// white canvas, taking colour from a colour-ramp photograph as the clone source, and lays the rows out
// as one sheet with the variant names beside their strokes.
#pragma once

#include "platform/graphics/image.h"

#include <string>
#include <vector>

namespace brushpreview {

// The three sample strokes of a row, in the row's own coordinates (pixels, x to the right, y down).
struct SamplePoint {
  double x;
  double y;
  double pressure;  // 0..1
};
enum class SampleStroke { kLine, kSCurve, kFadingSpiral };
inline constexpr int kRowHeight = 120;
inline constexpr int kStrokeAreaWidth = 720;
// The points of one sample stroke, spaced about two pixels apart.
std::vector<SamplePoint> sample_stroke(SampleStroke which);

// The colour-ramp photograph: hue across, from full colour at the top to dark at the bottom.
uint32_t colour_ramp(int x, int y, int width, int height);

// One painted row: the variant and the stroke area as painted (0x00RRGGBB), kStrokeAreaWidth x kRowHeight.
struct PreviewRow {
  std::string variant;
  bool selected = false;  // the variant was installed
  std::vector<uint32_t> pixels;
};

// Paints every variant of `category` (a catalogue key); the application path is the bundle given (empty:
// the default resources). Throws std::runtime_error when the engine cannot be started.
std::vector<PreviewRow> paint_category(std::string const& category, std::string const& bundle);

// The sheet: a title, then one row per variant, its name at the left and its strokes at the right.
platform::Image compose_sheet(std::string const& category, std::vector<PreviewRow> const& rows);

}  // namespace brushpreview
