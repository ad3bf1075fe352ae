// The canvas: the full-screen view the slideshow shows each picture on and the painting grows on.
//
// It fits the current picture into its bounds (enlarging it only in a view larger than 1024 x 768), draws
// the bands the painting engine hands back into the fitted rectangle as they arrive, shows the finished
// painting, and changes pictures with a cross-fade between two stacked image views. The canvas keeps its
// own pixel surface: a band marks and redraws only its own rectangle, and every other pixel keeps what was
// drawn before.
//
// The transition in force (21 paint, 22 fade, 23 simple) is asked of the environment every time it
// matters. Paint and simple mode: `source` is set and performSourceChangeTransition() fades from the image
// view holding the last picture to the one holding the new one (the first time without animation); when the
// fade ends the image views hide and the canvas draws `source` itself, on black. Fade mode: `prevSource` is
// set and performPrevSourceChangeTransition() fades to it; the canvas draws `prevSource` while the next
// painting is made out of sight, and the finished painting only becomes `source`.
//
// Threads. Everything runs on the main thread, except two entries the painting worker may call on its own
// thread: setAutoPaintImage(), which has the main thread draw the band and returns once it is on screen
// (the engine's band buffer is reused after the callback), and setPaintedImageToActiveImageView(), which is
// carried out on the main thread while the worker waits. No view is touched off the main thread. The flags
// the worker reads or writes (autoPaintingRunning, isAnimationCompleted, drawRectInProgress) are atomics.
// Waiting (for a redraw in progress) spins the calling thread's run loop instead of blocking.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "app/shell/screen_factory.h"
#include "engine/autopaint/interface/engine_interface.h"
#include "platform/graphics/image.h"
#include "platform/ui/view.h"
#include "platform/widgets/image_view.h"

namespace lumavista {

class CAutoTinvoloInterface;

// Where a picture lands in the canvas: the top-left corner of the fitted picture and the view points per
// picture pixel (at most 1 in a view of 1024 x 768 or smaller).
struct CanvasFit {
  float xoffset = 0.0f;
  float yoffset = 0.0f;
  float scaleratio = 1.0f;
};

// The fit of an image of `image` pixels in a canvas of `frame` points: the target width is the frame's
// width when the width is the tighter side, else floor(frame height × aspect); the scale is that width over
// the image's, capped at the largest of 1, the frame's width over 1024 and its height over 768 (768 and 1024
// for a frame taller than wide): never enlarged in the screen the show is laid out for, and a picture at the
// painting size fills a larger view along one side. The scaled size is rounded up and centred (rounded
// down), an edge that the rounding up pushes past the view's side going to 0. Products in single precision,
// floor and ceil in double. An image larger than the frame in both dimensions is fitted the same way.
// False, with `fit` untouched, for an image with no pixels or a frame with no area.
bool ComputeCanvasFit(platform::ui::Size frame, platform::ui::Size image, CanvasFit& fit);

// The fitted rectangle of an image of width × height pixels: (xoffset, yoffset, ceil(w × s), ceil(h × s)).
platform::ui::Rect FittedRect(CanvasFit const& fit, float width, float height);

// An engine rectangle (picture pixels, origin at the picture's top left) in view points:
// (floor(x × s) + xoffset, floor(y × s) + yoffset, ceil(w × s), ceil(h × s)).
platform::ui::Rect ConvertPartRect(PaintViewRect part, CanvasFit const& fit);

// What the canvas reads of the rest of the application.
class CanvasEnvironment {
 public:
  virtual ~CanvasEnvironment() = default;
  // The menu identifier of the transition in force (21 paint, 22 fade, 23 simple; 0 when none is set).
  virtual int32_t transition() const = 0;
  // The application delegate's flag that the application came back to the foreground; the canvas clears it.
  virtual bool applicationEnteredForeground() const = 0;
  virtual void setApplicationEnteredForeground(bool entered) = 0;
  // Asks the running painting for a whole-canvas refresh at its next screen update.
  virtual void refreshEntireCanvas() = 0;
};

// The application's environment: the transition of the Cache's slideshow settings, the engine bridge's
// refresh (nothing without a bridge) and the foreground flag of the application's lifecycle: the
// application delegate's when one is given, else a flag of its own.
class AppCanvasEnvironment final : public CanvasEnvironment {
 public:
  explicit AppCanvasEnvironment(std::shared_ptr<CAutoTinvoloInterface> bridge = nullptr,
                                ApplicationState* application = nullptr);

  int32_t transition() const override;
  bool applicationEnteredForeground() const override;
  void setApplicationEnteredForeground(bool entered) override;
  void refreshEntireCanvas() override;

 private:
  std::shared_ptr<CAutoTinvoloInterface> bridge_;
  ApplicationState* application_;
  std::atomic<bool> entered_foreground_{false};
};

class Canvas : public platform::ui::View {
 public:
  // Transition identifiers the canvas tells apart.
  static constexpr int32_t kPaintTransition = 21;
  static constexpr int32_t kFadeTransition = 22;
  static constexpr int32_t kSimpleTransition = 23;

  // Made with std::make_shared on the main thread; configure() has run.
  Canvas(platform::ui::Rect frame, std::shared_ptr<CanvasEnvironment> environment);
  ~Canvas() override;

  // The initial state: the two image views (the second at alpha 0, above the first), four flexible
  // margins, and every flag as at creation.
  void configure();

  // --- Pictures (main thread) ---
  platform::Image const& source() const { return source_; }
  void setSource(platform::Image image) {
    source_ = std::move(image);
    painting_finished_ = false;
  }
  platform::Image const& prevSource() const { return prev_source_; }
  void setPrevSource(platform::Image image) { prev_source_ = std::move(image); }
  // The newest finished picture the canvas has been given: the painting at its end (or stopped and kept),
  // a picture painted before and shown again, or a photograph the simple transition shows as it is (never
  // one shown unpainted for now). It stays through the change to the next picture and that picture's
  // painting until the next one is given; empty before the first. What Save, E-Mail and Post take when
  // they stop no painting.
  platform::Image const& finishedPicture() const { return finished_picture_; }
  void setFinishedPicture(platform::Image image) { finished_picture_ = std::move(image); }

  // --- Transitions (main thread) ---
  // Starts showing `source` (nothing in fade mode); the first time at once, later with the cross-fade.
  void performSourceChangeTransition();
  // Fade mode: starts showing `prevSource`, the first time at once, later with the cross-fade.
  void performPrevSourceChangeTransition();
  void doAnimation();
  void doPaintTransition() { crossFade(); }
  void doFadeInOutTransition() { crossFade(); }
  void doNoneTransition() { crossFade(); }
  // The end of the cross-fade animation.
  void animationCompleted();
  // Ends a transition: the canvas draws the current picture itself and the image views hide.
  void ConfigureCanvasForPainting();
  // Empties both image views; the painting worker calls it once a transition has ended.
  void cleanupImageViewMemory();
  // Lays the canvas out again after a resize or a return to the foreground; while a painting runs it asks
  // the engine for a whole-canvas refresh instead of drawing `source`.
  void adjustForOrientation();
  // Computes the fit of the picture shown (prevSource in fade mode while a painting runs, else source).
  void initializeCoordinateOffsets();

  // --- From the painting worker (any thread) ---
  // A band of the painting: `part` is valid only during the call (the canvas never keeps it), `rect` is
  // in picture pixels. Returns once the band is drawn (or dropped: while clearCanvas is set, or when the
  // main loop has closed).
  void setAutoPaintImage(platform::Image const& part, PaintViewRect rect);
  // Makes a whole image the current picture and the active image view's image (only `source` in fade
  // mode, with no redraw). `finished`: it becomes the finished picture too; false for a photograph shown
  // unpainted for now, which Save, E-Mail and Post pass over.
  void setPaintedImageToActiveImageView(platform::Image image, bool finished = true);

  // --- State ---
  platform::ui::ImageView& imgView1() const { return *img_view1_; }
  platform::ui::ImageView& imgView2() const { return *img_view2_; }
  bool isImgView1isActive() const { return img_view1_active_; }
  bool firstTransition() const { return first_transition_; }
  bool firstPrevTransition() const { return first_prev_transition_; }
  bool coordinateOffsetsInitialized() const { return offsets_initialized_; }
  void setCoordinateOffsetsInitialized(bool on) { offsets_initialized_ = on; }
  float xoffset() const { return fit_.xoffset; }
  float yoffset() const { return fit_.yoffset; }
  float scaleratio() const { return fit_.scaleratio; }
  CanvasFit const& fit() const { return fit_; }
  // The rectangle of the band being drawn, in view points once converted.
  platform::ui::Rect partRect() const { return part_rect_; }
  bool clearCanvas() const { return clear_canvas_; }
  void setClearCanvas(bool on) { clear_canvas_ = on; }
  bool playButtonEvent() const { return play_button_event_; }
  void setPlayButtonEvent(bool on) { play_button_event_ = on; }
  // Any thread.
  bool isAnimationCompleted() const { return animation_completed_.load(std::memory_order_acquire); }
  bool autoPaintingRunning() const { return auto_painting_running_.load(std::memory_order_acquire); }
  void setAutoPaintingRunning(bool on) { auto_painting_running_.store(on, std::memory_order_release); }
  bool drawRectInProgress() const { return draw_rect_in_progress_.load(std::memory_order_acquire); }

  CanvasEnvironment& environment() const { return *environment_; }

  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;

 private:
  void setAutoPaintImageOnMainThread(platform::Image const& part, PaintViewRect rect);
  void setPaintedImageOnMainThread(platform::Image image, bool finished);
  // One source change: `image` into the inactive image view, or at once the first time.
  void changeTo(platform::Image const& image, bool& first);
  void crossFade();
  // Spins the calling thread's run loop while a redraw is under way.
  void waitForRedraw() const;
  // One pass of the calling thread's run loop, its display pass included, without an idle wait.
  static void runRunLoopOnce();
  // Computes the fit of `image` (source or prevSource, named in the log line of one too large).
  void fitTo(platform::Image const& image);
  // Places an image view where the canvas draws its picture (the whole canvas while it holds none).
  void placeImageView(platform::ui::ImageView& view);
  // Draws `image` into its fitted rectangle, the fit computed first; exceptions are logged.
  void drawFitted(cairo_t* cr, platform::Image const& image);

  std::shared_ptr<CanvasEnvironment> environment_;
  platform::Image source_;
  platform::Image prev_source_;
  platform::Image finished_picture_;
  std::shared_ptr<platform::ui::ImageView> img_view1_;
  std::shared_ptr<platform::ui::ImageView> img_view2_;
  bool img_view1_active_ = true;
  bool first_transition_ = true;
  bool first_prev_transition_ = true;
  platform::Image const* image_part_ = nullptr;  // the engine's band, during setAutoPaintImage only
  platform::ui::Rect part_rect_;
  bool offsets_initialized_ = false;
  CanvasFit fit_;
  bool clear_canvas_ = false;
  // The source is the finished painting: a new layout draws it again instead of waiting for the engine.
  bool painting_finished_ = false;
  bool play_button_event_ = false;
  std::atomic<bool> animation_completed_{false};
  std::atomic<bool> auto_painting_running_{false};
  std::atomic<bool> draw_rect_in_progress_{false};
};

}  // namespace lumavista
