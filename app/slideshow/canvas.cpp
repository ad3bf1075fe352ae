#include "app/slideshow/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <typeinfo>

#include "app/shell/cache.h"
#include "app/slideshow/engine_bridge.h"
#include "platform/core/log.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/drawing.h"

namespace lumavista {

using platform::ui::Rect;
using platform::ui::Size;

namespace {

// The screen the show is laid out for: 1024 x 768, or 768 x 1024 when it stands upright (the largest
// painting size).
constexpr float kLaidOutLongSide = 1024.0f;
constexpr float kLaidOutShortSide = 768.0f;

float FloorD(float v) { return static_cast<float>(std::floor(static_cast<double>(v))); }
float CeilD(float v) { return static_cast<float>(std::ceil(static_cast<double>(v))); }

std::string Format2(char const* pattern, double a, double b) {
  char line[128];
  std::snprintf(line, sizeof line, pattern, a, b);
  return line;
}

}  // namespace

bool ComputeCanvasFit(Size frame, Size image, CanvasFit& fit) {
  const float fw = frame.width, fh = frame.height, iw = image.width, ih = image.height;
  if (!(iw > 0.0f) || !(ih > 0.0f) || !(fw > 0.0f) || !(fh > 0.0f)) return false;
  const float aspect = iw / ih;
  const float rw = fw / iw;
  const float rh = fh / ih;
  const float target = rw < rh ? fw : FloorD(fh * aspect);
  const float s = target / iw;
  // Never enlarged in the screen the show is laid out for; in a larger view by as much as the view exceeds
  // it, so that a picture at the painting size fills the view along one side.
  const bool portrait = fw < fh;
  const float limit = std::max({1.0f, fw / (portrait ? kLaidOutShortSide : kLaidOutLongSide),
                                fh / (portrait ? kLaidOutLongSide : kLaidOutShortSide)});
  const float scale = !(s > limit) ? s : limit;
  const float sw = CeilD(iw * scale);
  const float sh = CeilD(ih * scale);
  const float cx = FloorD((fw - sw) / 2.0f);
  const float cy = FloorD((fh - sh) / 2.0f);
  CanvasFit out{cx, cy, scale};
  if (fw < fh) {
    if (!(sw < sh) && fw < sw) out.xoffset = 0.0f;
  } else if (sw < sh && fh < sh) {
    out.yoffset = 0.0f;
  }
  fit = out;
  return true;
}

Rect FittedRect(CanvasFit const& fit, float width, float height) {
  return Rect(fit.xoffset, fit.yoffset, CeilD(width * fit.scaleratio), CeilD(height * fit.scaleratio));
}

Rect ConvertPartRect(PaintViewRect part, CanvasFit const& fit) {
  const double x = std::floor(static_cast<double>(part.x * fit.scaleratio)) + static_cast<double>(fit.xoffset);
  const double y = std::floor(static_cast<double>(part.y * fit.scaleratio)) + static_cast<double>(fit.yoffset);
  return Rect(static_cast<float>(x), static_cast<float>(y), CeilD(part.width * fit.scaleratio),
              CeilD(part.height * fit.scaleratio));
}

// --- The application's environment ---

AppCanvasEnvironment::AppCanvasEnvironment(std::shared_ptr<CAutoTinvoloInterface> bridge,
                                           ApplicationState* application)
    : bridge_(std::move(bridge)), application_(application) {}

int32_t AppCanvasEnvironment::transition() const {
  std::shared_ptr<SlideShow> const& settings = Cache::cache().slideShowSettings;
  return settings != nullptr ? settings->GetSelectedTransitionID() : 0;
}

bool AppCanvasEnvironment::applicationEnteredForeground() const {
  if (application_ != nullptr) return application_->applicationEnteredForeground();
  return entered_foreground_.load(std::memory_order_acquire);
}

void AppCanvasEnvironment::setApplicationEnteredForeground(bool entered) {
  if (application_ != nullptr) {
    application_->setApplicationEnteredForeground(entered);
    return;
  }
  entered_foreground_.store(entered, std::memory_order_release);
}

void AppCanvasEnvironment::refreshEntireCanvas() {
  if (bridge_ != nullptr) bridge_->refreshEntireCanvas();
}

// --- Canvas ---

Canvas::Canvas(Rect frame, std::shared_ptr<CanvasEnvironment> environment)
    : View(frame), environment_(std::move(environment)) {
  setOpaque(true);
  setRetainsContent(true);
  // Every redraw covers what it marks (black, or a band's image): nothing to clear first.
  setClearsContextBeforeDrawing(false);
  configure();
}

Canvas::~Canvas() = default;

void Canvas::configure() {
  using platform::ui::ContentMode;
  using platform::ui::ImageView;
  if (img_view1_ != nullptr) img_view1_->removeFromSuperview();
  if (img_view2_ != nullptr) img_view2_->removeFromSuperview();
  img_view1_ = std::make_shared<ImageView>(bounds());
  img_view1_->setContentMode(ContentMode::kAspectFit);
  addSubview(img_view1_);
  img_view2_ = std::make_shared<ImageView>(bounds());
  img_view2_->setAlpha(0.0f);
  img_view2_->setContentMode(ContentMode::kAspectFit);
  addSubview(img_view2_);
  setAutoresizingMask(platform::ui::kFlexibleLeftMargin | platform::ui::kFlexibleRightMargin |
                      platform::ui::kFlexibleTopMargin | platform::ui::kFlexibleBottomMargin);
  img_view1_active_ = true;
  offsets_initialized_ = false;
  clear_canvas_ = false;
  image_part_ = nullptr;
  play_button_event_ = false;
  auto_painting_running_.store(false, std::memory_order_release);
  first_transition_ = true;
  first_prev_transition_ = true;
  draw_rect_in_progress_.store(false, std::memory_order_release);
}

// --- Fit ---

void Canvas::initializeCoordinateOffsets() {
  const bool prev = environment_->transition() == kFadeTransition && autoPaintingRunning();
  fitTo(prev ? prev_source_ : source_);
}

void Canvas::fitTo(platform::Image const& image) {
  if (image.empty()) return;
  const bool prev = &image == &prev_source_;
  const Size frame = this->frame().size;
  const Size size{static_cast<float>(image.width()), static_cast<float>(image.height())};
  if (frame.width < size.width && frame.height < size.height) {
    // Larger than the view both ways: reported, then fitted like any other picture.
    platform::LogLine("Error!!\n");
    platform::LogLine(Format2("frame size = %.2fx%.2f\n", frame.width, frame.height));
    platform::LogLine(Format2(prev ? "self.prevSource size = %.2fx%.2f\n" : "self.source size = %.2fx%.2f\n",
                              size.width, size.height));
  }
  ComputeCanvasFit(frame, size, fit_);
}

void Canvas::placeImageView(platform::ui::ImageView& view) {
  const platform::ui::Bitmap& image = view.image();
  const float width = static_cast<float>(image.width());
  const float height = static_cast<float>(image.height());
  CanvasFit fit;
  if (image.empty() || !ComputeCanvasFit(frame().size, Size{width, height}, fit)) {
    view.setFrame(bounds());
    return;
  }
  view.setFrame(FittedRect(fit, width, height));
}

// --- Bands from the engine ---

void Canvas::setAutoPaintImage(platform::Image const& part, PaintViewRect rect) {
  if (platform::onMainThread()) {
    setAutoPaintImageOnMainThread(part, rect);
    return;
  }
  std::shared_ptr<View> self = shared_from_this();
  std::shared_ptr<platform::RunLoop> main = platform::RunLoop::main();
  if (main == nullptr) return;
  main->performAndWait([this, self, &part, rect] { setAutoPaintImageOnMainThread(part, rect); });
}

void Canvas::setAutoPaintImageOnMainThread(platform::Image const& part, PaintViewRect rect) {
  painting_finished_ = false;
  // With the fade the painting is made out of sight: a band the engine still draws (its first whole canvas,
  // the photograph) is not shown, and the picture before stays on screen.
  if (environment_->transition() == kFadeTransition) return;
  image_part_ = &part;
  part_rect_ = Rect(rect.x, rect.y, rect.width, rect.height);
  if (!offsets_initialized_) {
    offsets_initialized_ = true;
    initializeCoordinateOffsets();
  }
  part_rect_ = ConvertPartRect(rect, fit_);
  waitForRedraw();
  if (clear_canvas_) {
    setNeedsDisplay();
  } else {
    setNeedsDisplayInRect(part_rect_);
  }
  runRunLoopOnce();
  // The engine's buffer is reused after this call: a band the display pass did not take (a canvas in no
  // window) is dropped.
  image_part_ = nullptr;
}

void Canvas::drawRect(cairo_t* cr, Rect dirty) {
  using platform::ui::Color;
  draw_rect_in_progress_.store(true, std::memory_order_release);
  if (clear_canvas_) {
    clear_canvas_ = false;
    image_part_ = nullptr;
    platform::ui::fillRect(cr, dirty, Color::black());
  } else if (image_part_ != nullptr) {
    try {
      platform::ui::drawImage(cr, *image_part_, part_rect_);
    } catch (std::exception const& e) {
      platform::LogLine(std::string("canvas:drawRect: Exception ") + typeid(e).name() + ": " + e.what());
    }
    image_part_ = nullptr;
  } else {
    platform::ui::fillRect(cr, dirty, Color::black());
    const bool fade = environment_->transition() == kFadeTransition;
    platform::Image const& image = fade ? prev_source_ : source_;
    if (!image.empty()) drawFitted(cr, image);
  }
  draw_rect_in_progress_.store(false, std::memory_order_release);
}

void Canvas::drawFitted(cairo_t* cr, platform::Image const& image) {
  try {
    // Fitted as itself: in fade mode the picture on screen and the current one (a photograph shown
    // unpainted for now, say) may differ in size.
    fitTo(image);
    platform::ui::drawImage(cr, image,
                            FittedRect(fit_, static_cast<float>(image.width()), static_cast<float>(image.height())));
  } catch (std::exception const& e) {
    platform::LogLine(std::string("canvas:drawRect: Exception ") + typeid(e).name() + ": " + e.what());
  }
}

// --- Transitions ---

void Canvas::performSourceChangeTransition() {
  if (environment_->transition() == kFadeTransition) return;
  changeTo(source_, first_transition_);
}

void Canvas::performPrevSourceChangeTransition() { changeTo(prev_source_, first_prev_transition_); }

void Canvas::changeTo(platform::Image const& image, bool& first) {
  animation_completed_.store(false, std::memory_order_release);
  const platform::ui::Bitmap bitmap = platform::ui::Bitmap::fromImage(image);
  if (first) {
    first = false;
    img_view1_->setHidden(true);
    img_view1_->setImage(platform::ui::Bitmap());
    img_view1_->setImage(bitmap);
    fitTo(image);
    img_view1_->setFrame(FittedRect(fit_, static_cast<float>(image.width()), static_cast<float>(image.height())));
    img_view1_active_ = true;
    ConfigureCanvasForPainting();
    return;
  }
  platform::ui::ImageView& next = img_view1_active_ ? *img_view2_ : *img_view1_;
  next.setAlpha(0.0f);
  next.setImage(platform::ui::Bitmap());
  next.setImage(bitmap);
  fitTo(image);
  next.setFrame(FittedRect(fit_, static_cast<float>(image.width()), static_cast<float>(image.height())));
  doAnimation();
}

void Canvas::doAnimation() {
  img_view1_->setHidden(false);
  img_view2_->setHidden(false);
  clear_canvas_ = true;
  waitForRedraw();
  setNeedsDisplay();
  runRunLoopOnce();
  switch (environment_->transition()) {
    case kPaintTransition:
      doPaintTransition();
      break;
    case kFadeTransition:
      doFadeInOutTransition();
      break;
    case kSimpleTransition:
      doNoneTransition();
      break;
    default:
      break;
  }
}

void Canvas::crossFade() {
  const bool to_view1 = img_view1_->alpha() == 0.0f;
  const float alpha1 = to_view1 ? 1.0f : 0.0f;
  const float alpha2 = to_view1 ? 0.0f : 1.0f;
  if (play_button_event_) {
    play_button_event_ = false;
    img_view1_->setAlpha(alpha1);
    img_view2_->setAlpha(alpha2);
    img_view1_active_ = to_view1;
    ConfigureCanvasForPainting();
    return;
  }
  std::weak_ptr<View> weak = weak_from_this();
  View::animate(
      platform::ui::kCrossFadeAnimation,
      [&] {
        img_view1_->setAlpha(alpha1);
        img_view2_->setAlpha(alpha2);
      },
      [weak](bool) {
        if (std::shared_ptr<View> self = weak.lock()) static_cast<Canvas&>(*self).animationCompleted();
      });
  img_view1_active_ = to_view1;
}

void Canvas::animationCompleted() { ConfigureCanvasForPainting(); }

void Canvas::ConfigureCanvasForPainting() {
  animation_completed_.store(true, std::memory_order_release);
  offsets_initialized_ = false;
  clear_canvas_ = false;
  waitForRedraw();
  setNeedsDisplay();
  runRunLoopOnce();
  img_view1_->setHidden(true);
  img_view2_->setHidden(true);
}

void Canvas::cleanupImageViewMemory() {
  img_view1_->setImage(platform::ui::Bitmap());
  img_view2_->setImage(platform::ui::Bitmap());
}

void Canvas::adjustForOrientation() {
  if (environment_->applicationEnteredForeground()) environment_->setApplicationEnteredForeground(false);
  // Each image view keeps its picture where the canvas draws it: a view the size of the canvas would show a
  // picture smaller than the painting size enlarged at the next cross-fade.
  placeImageView(*img_view1_);
  placeImageView(*img_view2_);
  if (source_.empty()) return;
  initializeCoordinateOffsets();
  if (environment_->transition() == kFadeTransition) {
    waitForRedraw();
    setNeedsDisplay();
    runRunLoopOnce();
    return;
  }
  if (autoPaintingRunning() && !painting_finished_) {
    // Cleared to black; the engine draws the whole painting so far again.
    clear_canvas_ = true;
    waitForRedraw();
    setNeedsDisplay();
    runRunLoopOnce();
    environment_->refreshEntireCanvas();
    return;
  }
  // Nothing paints: the picture (the finished painting, or the photograph) is drawn again in its new
  // place. A clear asked for here could be drawn in the same display pass as this redraw and leave the
  // canvas black, since nothing would draw it again.
  waitForRedraw();
  setNeedsDisplay();
  runRunLoopOnce();
}

// --- The finished image ---

void Canvas::setPaintedImageToActiveImageView(platform::Image image, bool finished) {
  if (platform::onMainThread()) {
    setPaintedImageOnMainThread(std::move(image), finished);
    return;
  }
  std::shared_ptr<View> self = shared_from_this();
  std::shared_ptr<platform::RunLoop> main = platform::RunLoop::main();
  if (main == nullptr) return;
  main->performAndWait([this, self, &image, finished] { setPaintedImageOnMainThread(std::move(image), finished); });
}

void Canvas::setPaintedImageOnMainThread(platform::Image image, bool finished) {
  waitForRedraw();
  source_ = std::move(image);
  if (finished) finished_picture_ = source_;
  painting_finished_ = true;
  if (environment_->transition() == kFadeTransition) return;
  // A clear still to be drawn waits for the engine to draw the painting again, which it no longer does once
  // the painting is here (a layout at its very end, as a hint's close brings): the painting is drawn instead.
  clear_canvas_ = false;
  platform::ui::ImageView& active = img_view1_active_ ? *img_view1_ : *img_view2_;
  active.setImage(platform::ui::Bitmap());
  active.setImage(platform::ui::Bitmap::fromImage(source_));
  // The view was last placed for the picture it held then, or for none (emptied before a resize).
  placeImageView(active);
  waitForRedraw();
  setNeedsDisplay();
}

// --- Waiting ---

void Canvas::waitForRedraw() const {
  platform::RunLoop::current()->runWhile([this] { return drawRectInProgress(); });
}

void Canvas::runRunLoopOnce() {
  std::shared_ptr<platform::RunLoop> loop = platform::RunLoop::current();
  // The display pass has work: no idle wait before it.
  loop->wake();
  loop->runOnce();
}

}  // namespace lumavista
