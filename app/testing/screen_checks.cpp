/*
 * Checks a screen in two separate ways. One flattens the view tree into drawing order and compares
 * frames, with no rendering. The other renders the window with and without a text, takes the
 * pixels that differ as glyphs, and compares their luminance with that of the text-less pixels
 * around them.
 */
#include "app/testing/screen_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/graphics/image.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace lumavista::testing {

using namespace platform::ui;

namespace {

// Looks at the view's own state only; InDrawingOrder adds that of its ancestors.
bool Shown(View const& view) { return !view.hidden() && view.alpha() > 0.0f; }

// The views of `root`'s tree in drawing order, each with whether it and its ancestors are shown.
void InDrawingOrder(View const& root, bool shown, std::vector<std::pair<View const*, bool>>& out) {
  // A hidden parent hides its whole subtree. Hidden views are still listed, so ViewsDrawnOver
  // finds its view even when that one is not shown.
  shown = shown && Shown(root);
  out.emplace_back(&root, shown);
  for (auto const& sub : root.subviews()) InDrawingOrder(*sub, shown, out);
}

double Linear(uint8_t channel) {
  // Undoes the sRGB curve, which is a straight line near black: channel 10 is 0.039 and takes the
  // line, 11 is 0.043 and takes the power.
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

std::vector<View const*> ViewsDrawnOver(View const& view) {
  View const* root = &view;
  while (root->superview() != nullptr) root = root->superview();
  std::vector<std::pair<View const*, bool>> order;
  InDrawingOrder(*root, true, order);
  // Both frames are converted to the window's coordinates, since views with different parents
  // cannot be compared in their own.
  const Rect area = view.convertRect(view.bounds(), nullptr);
  std::vector<View const*> over;
  bool after = false;
  for (auto const& [other, shown] : order) {
    if (other == &view) {
      after = true;
      continue;
    }
    // Ancestors are listed before the view, so they are passed over here as drawn beneath it.
    if (!after || !shown || other->isDescendantOf(&view)) continue;
    const Rect frame = other->convertRect(other->bounds(), nullptr);
    if (frame.intersects(area)) over.push_back(other);
  }
  return over;
}

double RelativeLuminance(uint32_t pixel) {
  // The weights add up to 1, so black gives 0 and white gives 1.
  return 0.2126 * Linear(platform::PixelRed(pixel)) + 0.7152 * Linear(platform::PixelGreen(pixel)) +
         0.0722 * Linear(platform::PixelBlue(pixel));
}

// The order of the arguments does not matter. Black and white give 1.05 / 0.05 = 21, equal
// luminances give 1.
double ContrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

std::string TextContrast::describe() const {
  char text_[160];
  std::snprintf(text_, sizeof text_, "contrast %.2f (text luminance %.3f, background %.3f, %d glyph pixels)", ratio,
                text, background, glyph_pixels);
  return text_;
}

TextContrast MeasureTextContrast(Window& window, Rect area, std::function<void(bool shown)> const& show_text) {
  // Nothing but the text may change between the two renderings, because any other difference
  // inside the area would count as a glyph. The last display leaves the window with its text shown
  // again.
  show_text(true);
  window.display();
  const platform::Image with = window.snapshot();
  show_text(false);
  window.display();
  const platform::Image without = window.snapshot();
  show_text(true);
  window.display();

  // The margin of 3 leaves room for the 2-pixel widening below, and the box is cut to the
  // snapshot. An area from x 10.6 to 20.2 gives columns 7 up to, but not including, 24.
  const int x0 = std::max(0, static_cast<int>(std::floor(area.minX())) - 3);
  const int y0 = std::max(0, static_cast<int>(std::floor(area.minY())) - 3);
  const int x1 = std::min(with.width(), static_cast<int>(std::ceil(area.maxX())) + 3);
  const int y1 = std::min(with.height(), static_cast<int>(std::ceil(area.maxY())) + 3);
  TextContrast result;
  // An area outside the snapshot answers the defaults: ratio 1 and no glyph pixels.
  if (x1 <= x0 || y1 <= y0) return result;
  const int w = x1 - x0, h = y1 - y0;
  auto difference = [&](int x, int y) {
    const uint32_t a = with.Pixel(x0 + x, y0 + y), b = without.Pixel(x0 + x, y0 + y);
    int most = 0;
    // The channel that changes most decides, so text that differs from its ground in one colour
    // only is still found.
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
  };
  std::vector<int> diff(static_cast<size_t>(w * h));
  int largest = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) largest = std::max(largest, diff[static_cast<size_t>(y * w + x)] = difference(x, y));
  if (largest < 4) return result;  // the text changes nothing: it cannot be seen

  // Glyph pixels change by at least a quarter of the most; their solid cores by at least 80 %.
  std::vector<double> cores;
  std::vector<bool> glyph(diff.size(), false);
  for (size_t i = 0; i < diff.size(); ++i) {
    // With a largest change of 200, glyph pixels start at 50 and cores at 160. The pixel with the
    // largest change passes both tests, so neither set is empty.
    glyph[i] = diff[i] * 4 >= largest;
    result.glyph_pixels += glyph[i] ? 1 : 0;
    if (diff[i] * 5 >= largest * 4)
      cores.push_back(RelativeLuminance(with.Pixel(x0 + static_cast<int>(i) % w, y0 + static_cast<int>(i) / w)));
  }
  std::nth_element(cores.begin(), cores.begin() + static_cast<std::ptrdiff_t>(cores.size() / 2), cores.end());
  // The median core, so a few odd pixels do not shift the text's luminance.
  result.text = cores[cores.size() / 2];

  // The background: the text-less pixels under the glyphs and up to 2 pixels around them (the glyph mask
  // widened by 2 pixels, along the rows and then along the columns).
  std::vector<uint8_t> wide(diff.size(), 0), near(diff.size(), 0);
  // Each pass writes to its own mask, so a mark just made is not widened again. A glyph pixel at
  // (10, 10) marks columns 8 to 12 of its row, then rows 8 to 12 of those columns.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (glyph[static_cast<size_t>(y * w + x)])
        for (int gx = std::max(0, x - 2); gx <= std::min(w - 1, x + 2); ++gx) wide[static_cast<size_t>(y * w + gx)] = 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (wide[static_cast<size_t>(y * w + x)])
        for (int gy = std::max(0, y - 2); gy <= std::min(h - 1, y + 2); ++gy) near[static_cast<size_t>(gy * w + x)] = 1;
  std::vector<double> ground;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (near[static_cast<size_t>(y * w + x)]) ground.push_back(RelativeLuminance(without.Pixel(x0 + x, y0 + y)));
  // The least distinct background pixel, leaving out the 5 % least distinct as stray.
  std::nth_element(ground.begin(), ground.begin() + static_cast<std::ptrdiff_t>(ground.size() / 20), ground.end(),
                   [&](double a, double b) { return std::abs(a - result.text) < std::abs(b - result.text); });
  // Of 200 background pixels the 10 nearest to the text in luminance are skipped and the next is
  // used; with fewer than 20 none is skipped.
  result.background = ground[ground.size() / 20];
  result.ratio = ContrastRatio(result.text, result.background);
  return result;
}

}  // namespace lumavista::testing
