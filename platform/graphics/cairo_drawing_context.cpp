/*
 * Draws shapes through cairo into memory that the pixel buffer owns. The constructor lays a
 * surface and a context over the rows and flips the frame. The colour setters only store values,
 * since a cairo context has one source at a time; each stroke or fill loads its own colour just
 * before painting. Flush() has to run before anyone reads the pixels directly.
 */
#include "platform/graphics/cairo_drawing_context.h"

#include <cairo.h>

#include <cmath>
#include <numbers>
#include <string>

namespace platform {

CairoDrawingContext::CairoDrawingContext(PixelBuffer& buffer) : buffer_(buffer) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, buffer.width());
  // cairo answers -1 for a width it cannot handle, which never equals 4 * width, so that case is
  // refused here too.
  if (stride != buffer.bytes_per_row()) throw ImageError("cairo cannot draw into rows of this width");
  surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(buffer.Row(0)),
                                                 CAIRO_FORMAT_RGB24, buffer.width(), buffer.height(), stride);
  cr_ = cairo_create(surface_);
  // cairo_create returns a context even on failure and passes on a surface's error, so one check
  // covers both calls. A throwing constructor runs no destructor, hence the release by hand.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    const std::string why = cairo_status_to_string(cairo_status(cr_));
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    throw ImageError("cairo cannot draw into the buffer: " + why);
  }
  // The bitmap-context frame: origin at the bottom-left corner, y upwards.
  cairo_translate(cr_, 0.0, buffer.height());
  // A point is scaled first and moved second: in a buffer 100 high, user y 30 becomes -30, then
  // row position 70.
  cairo_scale(cr_, 1.0, -1.0);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
}

CairoDrawingContext::~CairoDrawingContext() {
  Flush();
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void CairoDrawingContext::Flush() {
  cairo_surface_flush(surface_);
  // cairo fills the unused byte of the pixels it draws; the images of this layer keep it 0.
  for (int32_t y = 0; y < buffer_.height(); ++y) {
    uint32_t* row = buffer_.Row(y);
    for (int32_t x = 0; x < buffer_.width(); ++x) row[x] &= 0x00FFFFFFu;
  }
  // The pixels were changed behind cairo's back, so it must drop whatever it cached of them before
  // drawing again.
  cairo_surface_mark_dirty(surface_);
}

void CairoDrawingContext::SetStrokeColor(const float* rgba) {
  for (int i = 0; i < 4; ++i) stroke_[i] = rgba[i];
}

void CairoDrawingContext::SetFillColor(const float* rgba) {
  for (int i = 0; i < 4; ++i) fill_[i] = rgba[i];
}

void CairoDrawingContext::SetLineWidth(float width) { cairo_set_line_width(cr_, width); }

void CairoDrawingContext::StrokeLineSegments(const DrawPoint* points, size_t count) {
  if (points == nullptr) return;
  // Comparing i + 1 with count, not i with count - 1, keeps a count of 0 from wrapping round.
  for (size_t i = 0; i + 1 < count; i += 2) {
    cairo_move_to(cr_, points[i].x, points[i].y);
    cairo_line_to(cr_, points[i + 1].x, points[i + 1].y);
  }
  cairo_set_source_rgba(cr_, stroke_[0], stroke_[1], stroke_[2], stroke_[3]);
  // The segments form one path stroked once, so a translucent colour is not blended twice where
  // they cross. The stroke also empties the path for the next shape.
  cairo_stroke(cr_);
}

void CairoDrawingContext::FillEllipseInRect(DrawRect rect) {
  // cairo cannot scale by zero or by a value that is not finite; such an ellipse covers nothing.
  if (rect.width == 0.0f || rect.height == 0.0f) return;
  for (float v : {rect.x, rect.y, rect.width, rect.height})
    if (!std::isfinite(v)) return;
  cairo_save(cr_);
  cairo_translate(cr_, rect.x + rect.width / 2.0, rect.y + rect.height / 2.0);
  cairo_scale(cr_, rect.width / 2.0, rect.height / 2.0);
  cairo_arc(cr_, 0.0, 0.0, 1.0, 0.0, 2.0 * std::numbers::pi);
  // The path keeps the shape it had when built, so the unit circle stays an ellipse after the
  // restore: a rectangle at (10, 20) sized 40 x 20 gives centre (30, 30) and radii 20 and 10.
  cairo_restore(cr_);
  cairo_set_source_rgba(cr_, fill_[0], fill_[1], fill_[2], fill_[3]);
  cairo_fill(cr_);
}

void CairoDrawingContext::RotateCTM(float angle) { cairo_rotate(cr_, angle); }

void CairoDrawingContext::TranslateCTM(float tx, float ty) { cairo_translate(cr_, tx, ty); }

}  // namespace platform
