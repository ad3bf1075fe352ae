/*
 * Draws a bitmap into the rectangle imageRect works out from the mode and the bounds, and asks for
 * a redraw when bitmap or mode changes.
 */
#include "platform/widgets/image_view.h"

#include "platform/ui/drawing.h"

namespace platform::ui {

ImageView::ImageView(Rect frame, Bitmap image) : View(frame), image_(std::move(image)) { setUserInteractionEnabled(false); }

void ImageView::setImage(Bitmap image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setContentMode(ContentMode mode) {
  mode_ = mode;
  setNeedsDisplay();
}

void ImageView::sizeToFit() { setFrame(Rect(frame().origin, image_.size())); }

Rect ImageView::imageRect() const {
  // Tested first, so that an empty size never reaches the aspect ratio calculation.
  if (image_.empty()) return Rect::null();
  return mode_ == ContentMode::kAspectFit ? aspectFitRect(image_.size(), bounds()) : bounds();
}

void ImageView::drawRect(cairo_t* cr, Rect) {
  if (!image_.empty()) drawBitmap(cr, image_, imageRect());
}

}  // namespace platform::ui
