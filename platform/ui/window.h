// The window: the root of a view tree, its pixels, the display pass that keeps them up to date, and the
// entry point of touches and keys.
//
// The window composes its tree into one cairo RGB24 image surface of its size (one pixel per point),
// black where no view draws. Views mark what changed (View::setNeedsDisplayInRect, and every change of
// geometry, alpha, visibility or order marks the pixels it affects); display() — the main loop's display
// pass, installed by the constructor when it runs on the main loop's thread — then
//   1. lays out the views marked for layout (View::layoutSubviews, top down),
//   2. draws the marked parts of views that keep their own surfaces into those surfaces,
//   3. repaints the marked window pixels, each marked rectangle drawing the tree from the back, every view
//      clipped to the rectangle, and
//   4. hands the repainted rectangles to the presenter (a back-end: an SDL window, or nothing offscreen).
// A pass with nothing marked draws and presents nothing.
//
// Touches and keys come from the back-end (or a test) through the input calls below; see responder.h
// for how they travel. Everything here belongs to the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/ui/geometry.h"
#include "platform/ui/responder.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;

namespace platform {
class RunLoop;
}

namespace platform::ui {

class View;
class ViewController;
class Window;

// Shows a window's pixels somewhere (a back-end).
class Presenter {
 public:
  virtual ~Presenter() = default;
  // `rects` (whole pixels, inside the window) of `window.surface()` were repainted.
  virtual void present(Window& window, std::vector<Rect> const& rects) = 0;
};

class Window {
 public:
  // Sizes are whole points, at least 1 (smaller or non-finite values count as 1). Throws
  // platform::ImageError when cairo cannot make the surface.
  explicit Window(Size size);
  ~Window();
  Window(Window const&) = delete;
  Window& operator=(Window const&) = delete;

  Size size() const { return size_; }
  Rect bounds() const { return Rect(Point{}, size_); }
  // A new size: the surface is made again, the root view takes the window's bounds (its subviews follow
  // their autoresizing masks), the tree is laid out and everything repainted at the next display pass.
  void resize(Size size);

  // The root view always fills the window. Setting a root controller makes its view the root and tells
  // it that its view appears (and the former controller that its view disappears).
  void setRootView(std::shared_ptr<View> view);
  View* rootView() const { return root_.get(); }
  void setRootViewController(std::shared_ptr<ViewController> controller);
  ViewController* rootViewController() const { return root_controller_.get(); }

  // The back-end shown to; null for none (offscreen). Not owned.
  void setPresenter(Presenter* presenter) { presenter_ = presenter; }

  // The display pass (above). Not re-entrant: a call from inside a pass does nothing.
  void display();
  // Marks every pixel.
  void setNeedsDisplay();
  // Marks window pixels (window coordinates); views call it.
  void invalidate(Rect rect);
  bool hasPendingDisplay() const;
  // Display passes that presented something.
  uint64_t presentCount() const { return present_count_; }
  // Off: every translucent group is composed in a surface of its own made for it (cairo's groups), as a
  // reference for the kept surfaces' pixels in the tests.
  void setKeepsGroupSurfaces(bool keeps);

  // The composed pixels (cairo RGB24, stride cairo's). Valid until the next resize.
  cairo_surface_t* surface() const { return surface_; }
  // A copy of the composed pixels as an opaque image (top bytes cleared).
  Image snapshot() const;
  // The composed pixels as a PNG file, written whole or not at all; throws platform::ImageError.
  void writePng(std::filesystem::path const& path) const;

  // --- Input ---
  // The deepest view at a window point that takes touches, or null.
  View* hitTest(Point point) const;
  // One touch from a mouse: press, drag, release; a press while a touch is down, and drags and
  // releases without one, are ignored. cancelTouch() ends a touch that is down as cancelled.
  void touchDown(Point point);
  void touchMoved(Point point);
  void touchUp(Point point);
  void cancelTouch();
  bool touchIsDown() const { return touch_ != nullptr; }
  // To the first responder; dropped when there is none.
  void keyDown(KeyEvent const& event);
  void insertText(std::string_view utf8);
  Responder* firstResponder() const { return first_responder_; }
  // Whether the first responder collects typed text (a back-end turns its text input on then).
  bool wantsTextInput() const;

  // --- For views and responders ---
  void layoutRequested() { layout_pending_ = true; }
  void contentRequested() { content_pending_ = true; }
  bool setFirstResponder(Responder* responder);
  void dropFirstResponder();

 private:
  void makeSurface();
  double now() const;
  void compose(cairo_region_t const* region, std::vector<Rect>& drawn);
  // The compositor's steps over one view (friends of View).
  static void layOutTree(View& view);
  static void updateContentTree(View& view);
  static void updateContent(View& view);
  // Draws the view and its subviews where they meet `clip`, the part being drawn (in the superview's bounds
  // coordinates; the context's clip is that part exactly).
  // `depth`: how many translucent groups the context already draws within.
  void drawTree(cairo_t* cr, View& view, Rect clip, size_t depth);
  // A context drawing into the kept group surface of `depth`, cleared where the context's clip lies and
  // clipped and transformed as `cr` is, so that what it draws lands on the pixels a group of cairo's
  // would hold; `left`, `top`: where the surface's first pixel lies on the device. Null where that cannot
  // be had (a clip that is not whole device pixels): the caller then pushes cairo's own group.
  cairo_t* openGroup(cairo_t* cr, size_t depth, int& left, int& top);
  void dropGroupSurfaces();
  // Draws a translucent view whose subtree keeps its own pixels (menus, panels) from one surface composed
  // once and kept while nothing in it changes, instead of composing the subtree again wherever a part of
  // the window below it is repainted. False where it does not apply (the caller then composes a group).
  bool drawFlat(cairo_t* cr, View& view, float alpha, size_t depth);
  static bool flattenable(View const& view, bool top);
  static void flatKey(View const& view, bool top, std::vector<uint64_t>& key);
  static void bringContentUpToDate(View& view, bool subtree);
  // `rect` in the superview's bounds coordinates, in the view's own as shown (sx, sy from shownScale).
  static Rect toShownBounds(View const& view, Rect rect, float sx, float sy);
  // The view's shown scale, from its shown size to its own (1 unless animated); false if it draws nothing.
  static bool shownScale(View const& view, float& sx, float& sy);
  static void drawOwn(cairo_t* cr, View& view, Rect visible);
  // The part of `clip` (in the view's bounds coordinates as shown) the view and its shown subviews may draw
  // in; null where they draw nothing there.
  static Rect drawnExtent(View const& view, Rect clip);

  Size size_;
  cairo_surface_t* surface_ = nullptr;
  // The surfaces translucent views are composed in, one per depth of groups within groups, kept from
  // frame to frame: a surface made for every group and frame is new memory mapped each time, most of a
  // frame's cost under AddressSanitizer. Dropped when the window's size changes.
  std::vector<cairo_surface_t*> group_surfaces_;
  bool keeps_group_surfaces_ = true;
  cairo_region_t* dirty_ = nullptr;
  std::shared_ptr<View> root_;
  std::shared_ptr<ViewController> root_controller_;
  Presenter* presenter_ = nullptr;
  std::weak_ptr<RunLoop> loop_;  // whose display pass this window is
  bool layout_pending_ = false;
  bool content_pending_ = false;
  bool in_display_ = false;
  uint64_t present_count_ = 0;
  std::shared_ptr<Touch> touch_;
  Responder* first_responder_ = nullptr;
};

}  // namespace platform::ui
