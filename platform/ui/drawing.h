// Drawing helpers on cairo for views' drawRect: fills, bitmaps and engine images into rectangles.
//
// Every helper draws in the context's user space (a view's own coordinates inside drawRect), within the
// clip it is given, and leaves the context's state (source, operator, path, clip) as it found it.
//
// Images drawn into a rectangle of another size are scaled with cairo's "good" filter (area sampling when
// shrinking, bilinear when enlarging), their edge pixels repeated so a scaled picture has no soft border.
// Drawn at their own size on whole-number coordinates they land pixel for pixel: an engine image
// (`platform::Image`, 0x00RRGGBB words = cairo RGB24) then reaches the target byte for byte, with no
// conversion and no copy.
//
// Blend modes combine the source with what the same target holds: inside a view that keeps its own pixel
// surface (View::setRetainsContent) that is the view's own earlier drawing; a view drawing straight onto
// the window blends with what lies below it.
#pragma once

#include "platform/graphics/image.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;

namespace platform::ui {

enum class BlendMode {
  kNormal,   // source over destination
  kOverlay,  // multiply or screen by the destination's value: dark parts darken, light parts lighten
};

// Makes `color` the context's source.
void setSourceColor(cairo_t* cr, Color color);

void fillRect(cairo_t* cr, Rect rect, Color color);
// A rectangle with corners rounded by `radius` (clamped to half the shorter side).
void fillRoundedRect(cairo_t* cr, Rect rect, float radius, Color color);

// The bitmap scaled into `rect`, blended with `mode` at opacity `alpha` (0-1). Nothing for an empty
// bitmap or rectangle.
void drawBitmap(cairo_t* cr, Bitmap const& bitmap, Rect rect, BlendMode mode = BlendMode::kNormal, float alpha = 1.0f);
// The bitmap at its own size with its top-left corner at `at`.
void drawBitmap(cairo_t* cr, Bitmap const& bitmap, Point at, float alpha = 1.0f);

// An engine image scaled into `rect` (opaque), read in place.
void drawImage(cairo_t* cr, Image const& image, Rect rect);

// The rectangle of a content of size `content` fitted into `bounds` keeping its aspect ratio, centred.
Rect aspectFitRect(Size content, Rect bounds);

}  // namespace platform::ui
