// A drawing context (drawing_context.h) that paints with cairo straight into a pixel buffer.
//
// The buffer's 0x00RRGGBB words are cairo's RGB24 layout, so cairo draws in place; the buffer must outlive
// the context and keep its size. Drawing is composited over what the buffer holds (colours with alpha
// below 1 blend); the buffer stays opaque. Flush() makes sure every call so far has reached the pixels
// and clears the pixels' unused top byte, which cairo fills (the destructor flushes too).
#pragma once

#include "platform/graphics/drawing_context.h"
#include "platform/graphics/image.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class CairoDrawingContext final : public DrawingContext {
 public:
  // Throws ImageError when cairo cannot draw into the buffer.
  explicit CairoDrawingContext(PixelBuffer& buffer);
  ~CairoDrawingContext() override;
  CairoDrawingContext(const CairoDrawingContext&) = delete;
  CairoDrawingContext& operator=(const CairoDrawingContext&) = delete;

  void SetStrokeColor(const float* rgba) override;
  void SetFillColor(const float* rgba) override;
  void SetLineWidth(float width) override;
  void StrokeLineSegments(const DrawPoint* points, size_t count) override;
  void FillEllipseInRect(DrawRect rect) override;
  void RotateCTM(float angle) override;
  void TranslateCTM(float tx, float ty) override;

  void Flush();

 private:
  PixelBuffer& buffer_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  float stroke_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float fill_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

}  // namespace platform
