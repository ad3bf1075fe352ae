/*
 * Builds a small view tree in a window and draws its parts with cairo. buildDemoTree makes the
 * root, hangs the canvas and the panel under it, then puts the button inside the panel and the
 * caption inside the canvas, so those two are placed in their parent's coordinates. The returned
 * DemoTree shares ownership of the views a caller needs later. The caption starts invisible and
 * shows once startCaptionFade has been called on a built tree.
 */
#include "tools/ui_demo/demo_tree.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/drawing.h"
#include "platform/ui/text.h"

namespace ui_demo {

using namespace platform::ui;

namespace {

constexpr float kMargin = 16.0f;

// A panel: a rounded fill with a title and body text.
class PanelView : public View {
 public:
  explicit PanelView(Rect frame) : View(frame) {}
  void drawRect(cairo_t* cr, Rect) override {
    const Rect b = bounds();
    fillRoundedRect(cr, b, 10.0f, Color::rgb255(236, 232, 222));
    const Rect text = b.insetBy(14.0f, 12.0f);
    // drawText returns the size it used, and each block is placed below the one before by that
    // height, so a longer title or body pushes the rest down.
    const Size title = drawText(cr, "Lumavista Show", Font::boldSystem(22), text, Color::rgb255(40, 40, 48));
    const float body_top = text.y() + title.height + 8.0f;
    const Size body = drawText(cr,
                               "Photographs become paintings while you watch: every stroke is laid down "
                               "by a brush that imitates real paint.",
                               Font::system(14), Rect(text.x(), body_top, text.width(), 120.0f),
                               Color::rgb255(60, 60, 70));
    drawText(cr, "Next: a watercolour of the harbour at dusk, then the orchard in spring",
             Font::italicSystem(12), Rect(text.x(), body_top + body.height + 10.0f, text.width(), 1.0f),
             Color::rgb255(90, 90, 100), LineBreak::kTailTruncation);
  }
};

// The caption strip: dark and half transparent, its text centred.
class CaptionView : public View {
 public:
  explicit CaptionView(Rect frame) : View(frame) {}
  void drawRect(cairo_t* cr, Rect) override {
    const Rect b = bounds();
    fillRect(cr, b, Color::black(0.55f));
    // The text box is one line high and centred on the strip: with a line height of 18 in the 44
    // point strip its top is at 22 - 9 = 13.
    const FontMetrics m = Font::system(15).metrics();
    drawText(cr, "Painting in oils \u2014 layer 3 of 5", Font::system(15),
             Rect(b.x(), b.midY() - m.lineHeight / 2.0f, b.width(), m.lineHeight), Color::white(),
             LineBreak::kTailTruncation, TextAlignment::kCenter);
  }
};

// Rounds to the nearest step and clamps before the cast: 0.5 gives 128 and 1.2 gives 255, where
// the bare cast would wrap 306 to 50.
uint8_t channel(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

}  // namespace

CanvasView::CanvasView(Rect frame, platform::Image picture) : View(frame), picture_(std::move(picture)) {
  setOpaque(true);
  setRetainsContent(true);
}

void CanvasView::drawRect(cairo_t* cr, Rect) {
  // The target is the picture's own size at the view's origin, so resizing the canvas does not
  // scale the picture.
  drawImage(cr, picture_,
            Rect(0, 0, static_cast<float>(picture_.width()), static_cast<float>(picture_.height())));
}

ButtonView::ButtonView(Rect frame) : View(frame) {}

void ButtonView::drawRect(cairo_t* cr, Rect) {
  const Color fill = tapped_ ? Color::rgb255(46, 139, 87) : Color::rgb255(52, 101, 164);
  fillRoundedRect(cr, bounds(), 8.0f, fill);
  const FontMetrics m = Font::boldSystem(16).metrics();
  const Rect b = bounds();
  drawText(cr, tapped_ ? "Tapped" : "Tap me", Font::boldSystem(16),
           Rect(b.x(), b.midY() - m.lineHeight / 2.0f, b.width(), m.lineHeight), Color::white(),
           LineBreak::kTailTruncation, TextAlignment::kCenter);
}

void ButtonView::touchesEnded(TouchSet const& touches, TouchEvent const*) {
  // A simulated tap has no touches; a real one counts when it ends inside the button.
  if (!touches.empty() && !bounds().contains(touches.front()->locationInView(this))) return;
  // The state flips before onTap runs, so a handler that calls tapped() reads the new value.
  tapped_ = !tapped_;
  setNeedsDisplay();
  if (onTap) onTap();
}

platform::Image makeDemoPicture(int width, int height) {
  platform::PixelBuffer pixels(width, height);
  struct Disc {
    double x, y, r;
    uint32_t colour;
  };
  // Centres are fractions of the width and height, radii fractions of the shorter side.
  const Disc discs[] = {{0.30, 0.40, 0.16, platform::MakePixel(230, 180, 60)},
                        {0.65, 0.55, 0.22, platform::MakePixel(180, 70, 60)},
                        {0.45, 0.78, 0.10, platform::MakePixel(240, 240, 230)}};
  for (int y = 0; y < height; ++y) {
    uint32_t* row = pixels.Row(y);
    // The max keeps a picture one pixel high or wide from dividing by zero.
    const double v = static_cast<double>(y) / std::max(1, height - 1);
    for (int x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / std::max(1, width - 1);
      uint32_t p = platform::MakePixel(channel(0.15 + 0.5 * v), channel(0.35 + 0.3 * u * (1 - v)),
                                       channel(0.65 - 0.35 * v + 0.1 * u));
      for (Disc const& d : discs) {
        // Distances are taken in pixels, which keeps the discs round when the picture is not
        // square. Where discs overlap, the later one in the list wins.
        const double dx = (u - d.x) * width, dy = (v - d.y) * height, r = d.r * std::min(width, height);
        if (dx * dx + dy * dy <= r * r) p = d.colour;
      }
      row[x] = p;
    }
  }
  return platform::Image(std::move(pixels));
}

DemoTree buildDemoTree(Window& window) {
  const Size size = window.size();
  DemoTree tree;
  tree.root = std::make_shared<View>();
  tree.root->setBackgroundColor(Color::rgb255(40, 44, 52));
  window.setRootView(tree.root);

  // The panel takes 32% of the width but at least 160. A 480 x 320 window gives 153, raised to
  // 160, and a canvas of 480 - 160 - 48 = 272 by 288; the three margins lie left, between and
  // right.
  const float side = std::max(160.0f, std::floor(size.width * 0.32f));
  const Rect canvas_frame(kMargin, kMargin, size.width - side - 3.0f * kMargin, size.height - 2.0f * kMargin);
  tree.canvas = std::make_shared<CanvasView>(
      canvas_frame, makeDemoPicture(static_cast<int>(canvas_frame.width()), static_cast<int>(canvas_frame.height())));
  tree.canvas->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  tree.root->addSubview(tree.canvas);

  const Rect panel_frame(size.width - side - kMargin, kMargin, side, size.height - 2.0f * kMargin);
  auto panel = std::make_shared<PanelView>(panel_frame);
  panel->setAutoresizingMask(kFlexibleLeftMargin | kFlexibleHeight);
  tree.root->addSubview(panel);

  // The 58 is the button's height of 44 plus a gap of 14 below it; the flexible top margin keeps
  // that gap when the panel grows.
  tree.button = std::make_shared<ButtonView>(Rect(14.0f, panel_frame.height() - 58.0f, side - 28.0f, 44.0f));
  tree.button->setAutoresizingMask(kFlexibleTopMargin);
  panel->addSubview(tree.button);

  tree.caption = std::make_shared<CaptionView>(Rect(0.0f, canvas_frame.height() - 44.0f, canvas_frame.width(), 44.0f));
  tree.caption->setAutoresizingMask(kFlexibleWidth | kFlexibleTopMargin);
  tree.caption->setAlpha(0.0f);
  tree.canvas->addSubview(tree.caption);
  return tree;
}

void startCaptionFade(DemoTree const& tree, std::function<void(bool finished)> done) {
  View::animate(kCrossFadeAnimation, [&] { tree.caption->setAlpha(1.0f); }, std::move(done));
}

}  // namespace ui_demo
