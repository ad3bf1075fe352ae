/*
 * Draws fills, bitmaps and engine images through cairo. The bitmap and image calls meet in one
 * painter, which maps the source's pixel grid onto the target rectangle; the fills build a path
 * and colour it. Rectangles are standardised first, so negative sizes draw the same area, and
 * calls that would show nothing return before touching the context.
 */
#include "platform/ui/drawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

cairo_operator_t cairoOperator(BlendMode mode) {
  switch (mode) {
    case BlendMode::kOverlay:
      return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::kNormal:
      break;
  }
  return CAIRO_OPERATOR_OVER;
}

// Paints `surface` (of `width` x `height` pixels) scaled into `rect`.
void paintSurface(cairo_t* cr, cairo_surface_t* surface, int32_t width, int32_t height, Rect rect,
                  cairo_operator_t op, float alpha) {
  // Standardising comes first because the scale below divides the rectangle's size by the pixel
  // size and must be positive; the tests then keep zero out of both.
  rect = rect.standardized();
  if (surface == nullptr || rect.isEmpty() || width <= 0 || height <= 0 || alpha <= 0.0f) return;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
  cairo_clip(cr);
  // Moving before scaling keeps the offset in the caller's units. A 200-pixel-wide bitmap in a
  // 100-wide rectangle then gets a horizontal scale of 0.5.
  cairo_translate(cr, rect.x(), rect.y());
  cairo_scale(cr, rect.width() / static_cast<double>(width), rect.height() / static_cast<double>(height));
  cairo_set_source_surface(cr, surface, 0.0, 0.0);
  // The pattern was created by the call above and belongs to the context, so it is adjusted only
  // now and not destroyed here. Padding repeats edge pixels without end; the clip confines them to
  // the rectangle.
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, op);
  if (alpha >= 1.0f) {
    cairo_paint(cr);
  } else {
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

}  // namespace

void setSourceColor(cairo_t* cr, Color color) {
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

void fillRect(cairo_t* cr, Rect rect, Color color) {
  rect = rect.standardized();
  if (rect.isEmpty() || color.isClear()) return;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
  setSourceColor(cr, color);
  cairo_fill(cr);
  cairo_restore(cr);
}

void fillRoundedRect(cairo_t* cr, Rect rect, float radius, Color color) {
  rect = rect.standardized();
  if (rect.isEmpty() || color.isClear()) return;
  // A radius of 30 on a 100 x 40 rectangle becomes 20, so opposite arcs meet but do not cross.
  const double r = std::clamp(static_cast<double>(radius), 0.0, std::min(rect.width(), rect.height()) / 2.0);
  const double left = rect.minX(), top = rect.minY(), right = rect.maxX(), bottom = rect.maxY();
  cairo_save(cr);
  cairo_new_path(cr);
  // With y downwards, growing angles turn clockwise: top right, bottom right, bottom left, top
  // left. Cairo joins each arc to the previous one with a straight line, which makes the sides.
  cairo_arc(cr, right - r, top + r, r, -M_PI / 2.0, 0.0);
  cairo_arc(cr, right - r, bottom - r, r, 0.0, M_PI / 2.0);
  cairo_arc(cr, left + r, bottom - r, r, M_PI / 2.0, M_PI);
  cairo_arc(cr, left + r, top + r, r, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
  setSourceColor(cr, color);
  cairo_fill(cr);
  cairo_restore(cr);
}

void drawBitmap(cairo_t* cr, Bitmap const& bitmap, Rect rect, BlendMode mode, float alpha) {
  paintSurface(cr, bitmap.surface(), bitmap.width(), bitmap.height(), rect, cairoOperator(mode), alpha);
}

void drawBitmap(cairo_t* cr, Bitmap const& bitmap, Point at, float alpha) {
  drawBitmap(cr, bitmap, Rect(at, bitmap.size()), BlendMode::kNormal, alpha);
}

void drawImage(cairo_t* cr, Image const& image, Rect rect) {
  if (image.empty()) return;
  // The wrapper shares the image's pixels for the length of this call.
  Bitmap wrapped = Bitmap::fromImage(image);
  paintSurface(cr, wrapped.surface(), wrapped.width(), wrapped.height(), rect, CAIRO_OPERATOR_OVER, 1.0f);
}

Rect aspectFitRect(Size content, Rect bounds) {
  bounds = bounds.standardized();
  // Leaves before the divisions below could meet a zero content size.
  if (content.width <= 0.0f || content.height <= 0.0f || bounds.isEmpty()) return Rect(bounds.origin, Size{});
  // The tighter direction decides: 400 x 200 in 100 x 100 gives 0.25, so 100 x 50 placed 25 down.
  const float scale = std::min(bounds.width() / content.width, bounds.height() / content.height);
  const Size fitted{content.width * scale, content.height * scale};
  return Rect(bounds.x() + (bounds.width() - fitted.width) / 2.0f, bounds.y() + (bounds.height() - fitted.height) / 2.0f,
              fitted.width, fitted.height);
}

}  // namespace platform::ui
