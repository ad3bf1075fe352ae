// The view layer's demonstration tree: a canvas showing a picture (a view that keeps its own pixels, as
// the painting's canvas does), a side panel with text, a button that changes when tapped, and a caption
// strip that fades in. The demo program shows it in a window; its window test and the view layer's
// benchmark compose the same tree offscreen.
#pragma once

#include <functional>
#include <memory>

#include "platform/graphics/image.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace ui_demo {

// The canvas: an opaque view keeping its own pixels, showing an engine image at its own size.
class CanvasView : public platform::ui::View {
 public:
  CanvasView(platform::ui::Rect frame, platform::Image picture);
  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;
  platform::Image const& picture() const { return picture_; }

 private:
  platform::Image picture_;
};

// A rounded button with a centred label; a tap (a touch ending inside it) flips its state.
class ButtonView : public platform::ui::View {
 public:
  explicit ButtonView(platform::ui::Rect frame);
  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;
  void touchesEnded(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;

  bool tapped() const { return tapped_; }
  std::function<void()> onTap;

 private:
  bool tapped_ = false;
};

struct DemoTree {
  std::shared_ptr<platform::ui::View> root;
  std::shared_ptr<CanvasView> canvas;
  std::shared_ptr<ButtonView> button;
  std::shared_ptr<platform::ui::View> caption;
};

// A picture of `width` x `height` pixels: smooth colour gradients under a few discs.
platform::Image makeDemoPicture(int width, int height);

// Builds the tree into the window (its root view), laid out for the window's size.
DemoTree buildDemoTree(platform::ui::Window& window);

// Fades the caption in with the 2-second ease-out cross-fade; `done` runs once it ends.
void startCaptionFade(DemoTree const& tree, std::function<void(bool finished)> done);

}  // namespace ui_demo
