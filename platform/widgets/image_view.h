// Image views: a bitmap drawn into the bounds, stretched (kScaleToFill) or fitted whole keeping its
// aspect ratio and centred (kAspectFit). An empty bitmap draws nothing. Image views take no touches.
#pragma once

#include "platform/ui/bitmap.h"
#include "platform/ui/view.h"

namespace platform::ui {

enum class ContentMode { kScaleToFill, kAspectFit };

class ImageView : public View {
 public:
  explicit ImageView(Rect frame = Rect(), Bitmap image = Bitmap());

  Bitmap const& image() const { return image_; }
  void setImage(Bitmap image);
  ContentMode contentMode() const { return mode_; }
  void setContentMode(ContentMode mode);
  // Resizes the view to the image's size, keeping its origin.
  void sizeToFit();
  // Where the image lands in the bounds.
  Rect imageRect() const;

  void drawRect(cairo_t* cr, Rect dirty) override;

 private:
  Bitmap image_;
  ContentMode mode_ = ContentMode::kScaleToFill;
};

}  // namespace platform::ui
