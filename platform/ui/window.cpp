/*
 * Turns marks left by views into repainted window pixels, and passes touches and keys to views.
 * display() lays out, then refreshes the views' kept surfaces, then composes, in that order
 * because an earlier step can leave marks that a later one uses up. Composing walks the tree with
 * drawTree() once per marked rectangle; a translucent view tries drawFlat(), then openGroup(),
 * then cairo's own group. A view has its own geometry (frame_, bounds_origin_) and the geometry it
 * is drawn at (the shown_ members), and shownScale() and toShownBounds() convert between them. The
 * pass holds the root and copies subview lists before calling view code, which may change the
 * tree.
 */
#include "platform/ui/window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

namespace {

// A region of more rectangles than this is repainted as its bounding box: one walk of the tree.
constexpr int kMaxRectsPerPass = 8;

// NaN and infinity are caught first, since NaN compares false with everything and would slip past
// the < 1 test. 0.4 gives 1, 800.5 gives 801, and the upper limit keeps later casts to int in
// range.
float wholeSide(float side) {
  if (!std::isfinite(side) || side < 1.0f) return 1.0f;
  return std::min(std::round(side), static_cast<float>(kMaxImageSide));
}

Rect toRect(cairo_rectangle_int_t const& r) {
  return Rect(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
              static_cast<float>(r.height));
}

// The result is in the coordinates of the transform current at the call, so the same clip reads
// differently before and after a translate or scale.
Rect clipExtents(cairo_t* cr) {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  return Rect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1), static_cast<float>(y2 - y1));
}

// Narrows the clip to `rect` (user coordinates) widened to whole device pixels: a clip on pixel edges
// leaves every pixel inside as it would have been drawn.
void ClipToDevicePixels(cairo_t* cr, Rect rect) {
  double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  // The corners are ordered again because a transform may mirror them. An edge pair of 10.3 and
  // 20.6 on the device widens to 10 and 21.
  const double left = std::floor(std::min(x0, x1)), top = std::floor(std::min(y0, y1));
  const double right = std::ceil(std::max(x0, x1)), bottom = std::ceil(std::max(y0, y1));
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  // The rectangle is already in device pixels, so it must be added without the transform. Putting
  // the matrix back afterwards does not move the clip, which cairo keeps in device space.
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_clip(cr);
  cairo_set_matrix(cr, &matrix);
}

void fillBackground(cairo_t* cr, Rect bounds, Color color) {
  if (color.isClear()) return;
  cairo_rectangle(cr, bounds.x(), bounds.y(), bounds.width(), bounds.height());
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  cairo_fill(cr);
}

}  // namespace

// Off the main loop's thread no pass is installed and loop_ stays empty; display() must then be
// called by hand, and the destructor leaves the loop's pass alone.
Window::Window(Size size) : size_{wholeSide(size.width), wholeSide(size.height)} {
  makeSurface();
  dirty_ = cairo_region_create();
  std::shared_ptr<RunLoop> loop = RunLoop::main();
  if (loop != nullptr && loop->isCurrent()) {
    // Both callbacks capture this, so they must not outlive the window; the destructor replaces
    // them.
    loop->setDisplayPass([this] { display(); }, [this] { return hasPendingDisplay(); });
    loop_ = loop;
  }
}

Window::~Window() {
  // Comes first, so that the loop cannot call into a window whose surface and region are being
  // released.
  if (std::shared_ptr<RunLoop> loop = loop_.lock(); loop != nullptr && loop->isCurrent()) loop->setDisplayPass({});
  touch_.reset();
  dropFirstResponder();
  // The view may be owned elsewhere and live on, so it is told to forget this window while the
  // window's members still exist.
  if (root_ != nullptr) root_->setWindow(nullptr);
  cairo_region_destroy(dirty_);
  cairo_surface_destroy(surface_);
  dropGroupSurfaces();
}

// Entries can be null: openGroup() grows the list to the depth it needs, and a depth whose surface
// could not be made stays empty.
void Window::dropGroupSurfaces() {
  for (cairo_surface_t* surface : group_surfaces_)
    if (surface != nullptr) cairo_surface_destroy(surface);
  group_surfaces_.clear();
}

void Window::setKeepsGroupSurfaces(bool keeps) {
  keeps_group_surfaces_ = keeps;
  if (!keeps) dropGroupSurfaces();
}

// The new surface is made before the old one is released, so when this throws surface_ still holds
// a usable surface. cairo reports failure through the status of the object it returns, not by
// null, and that object is destroyed too.
void Window::makeSurface() {
  cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(size_.width),
                                                     static_cast<int>(size_.height));
  if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(made);
    throw ImageError("cannot make a window surface of " + std::to_string(static_cast<int>(size_.width)) + " x " +
                     std::to_string(static_cast<int>(size_.height)) + " pixels");
  }
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  surface_ = made;
  dropGroupSurfaces();
  // cairo's new image surfaces are cleared: black for RGB24.
}

void Window::resize(Size size) {
  const Size whole{wholeSide(size.width), wholeSide(size.height)};
  // Compared after rounding, so going from 800 to 800.3 does nothing and keeps the pixels.
  if (whole == size_) return;
  size_ = whole;
  makeSurface();
  if (root_ != nullptr) {
    root_->setFrame(bounds());
    root_->setNeedsLayout();
  }
  setNeedsDisplay();
}

void Window::setRootView(std::shared_ptr<View> view) {
  if (view == root_) return;
  if (root_ != nullptr) root_->setWindow(nullptr);
  root_ = std::move(view);
  if (root_ != nullptr) {
    // A view still inside another tree leaves it first; it gets its frame next and joins the
    // window last, already at its final size.
    root_->removeFromSuperview();
    root_->setFrame(bounds());
    root_->setWindow(this);
  }
  setNeedsDisplay();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  if (controller == root_controller_) return;
  // This reference keeps the former controller alive until its viewDidDisappear, after
  // root_controller_ has let it go.
  std::shared_ptr<ViewController> old = root_controller_;
  if (old != nullptr) old->viewWillDisappear(false);
  if (controller != nullptr) controller->viewWillAppear(false);
  // Set before the views are swapped, so code run by the swap already finds the new controller
  // through rootViewController(). The "will" calls come before the swap and the "did" calls after
  // it.
  root_controller_ = controller;
  setRootView(controller != nullptr ? controller->sharedView() : nullptr);
  if (old != nullptr) old->viewDidDisappear(false);
  if (controller != nullptr) controller->viewDidAppear(false);
}

// --- Display ---

void Window::setNeedsDisplay() { invalidate(bounds()); }

// The window's bounds are whole numbers, so once cut to them the rectangle converts to int without
// loss or overflow. The region merges overlapping marks, so an area marked twice is repainted
// once.
void Window::invalidate(Rect rect) {
  rect = rect.integral().intersection(bounds());
  if (rect.isEmpty()) return;
  const cairo_rectangle_int_t r{static_cast<int>(rect.x()), static_cast<int>(rect.y()), static_cast<int>(rect.width()),
                                static_cast<int>(rect.height())};
  cairo_region_union_rectangle(dirty_, &r);
}

bool Window::hasPendingDisplay() const {
  return layout_pending_ || content_pending_ || !cairo_region_is_empty(dirty_);
}

void Window::display() {
  if (in_display_) return;
  in_display_ = true;
  // Clears in_display_ on the early return and also when view code throws; otherwise one exception
  // would stop all later passes.
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{in_display_};

  if (layout_pending_ && root_ != nullptr) {
    // Cleared before the work, so a layout requested while laying out stays pending for the next
    // pass. The content flag below is handled the same way.
    layout_pending_ = false;
    std::shared_ptr<View> root = root_;
    root->layoutIfNeeded();
  }
  if (content_pending_ && root_ != nullptr) {
    content_pending_ = false;
    std::shared_ptr<View> root = root_;
    updateContentTree(*root);
  }
  // Tested only now, because layout and content drawing may themselves have marked window pixels.
  if (cairo_region_is_empty(dirty_)) return;
  // Marks made while drawing go to the next pass.
  cairo_region_t* region = dirty_;
  // The full region is taken over and an empty one put in its place before any drawing, so
  // invalidate() never changes the region being walked.
  dirty_ = cairo_region_create();
  std::vector<Rect> drawn;
  compose(region, drawn);
  cairo_region_destroy(region);
  // Counts composed passes even when no presenter is set.
  ++present_count_;
  if (presenter_ != nullptr) presenter_->present(*this, drawn);
}

void Window::compose(cairo_region_t const* region, std::vector<Rect>& drawn) {
  const int count = cairo_region_num_rectangles(region);
  // With 8 rectangles the tree is walked 8 times; with 9 it is walked once over the box around
  // them, which may also repaint unmarked pixels between them.
  if (count > kMaxRectsPerPass) {
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(region, &extents);
    drawn.push_back(toRect(extents));
  } else {
    for (int i = 0; i < count; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(region, i, &r);
      drawn.push_back(toRect(r));
    }
  }
  std::shared_ptr<View> root = root_;
  cairo_t* cr = cairo_create(surface_);
  for (Rect const& r : drawn) {
    cairo_save(cr);
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr);
    // Old pixels are replaced by black first. Without this, translucent views would blend over
    // their own result from the previous pass and grow denser each time.
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (root != nullptr) drawTree(cr, *root, r, 0);
    // A cairo clip can only shrink, so it is undone here before the next rectangle sets its own.
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  // Finishes cairo's pending drawing before the presenter or snapshot() reads the pixel memory
  // directly.
  cairo_surface_flush(surface_);
}

void Window::updateContentTree(View& view) {
  if (view.retains_ && view.content_dirty_ != nullptr && !cairo_region_is_empty(view.content_dirty_)) {
    updateContent(view);
  }
  // Hidden views are visited as well, so their content is current when they are shown. The list is
  // copied because drawRect may add or remove subviews.
  for (auto const& sub : std::vector<std::shared_ptr<View>>(view.subviews_)) updateContentTree(*sub);
}

void Window::updateContent(View& view) {
  // Rounded up so a partly covered last column or row has a pixel: a width of 100.5 takes 101.
  const int width = static_cast<int>(std::ceil(view.frame_.width()));
  const int height = static_cast<int>(std::ceil(view.frame_.height()));
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    view.dropContent();
    return;
  }
  const cairo_format_t format = view.opaque_ ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
  // A surface is reused only when size and format both match; a change of opaque_ changes the
  // format and so forces a new one.
  if (view.content_ == nullptr || cairo_image_surface_get_width(view.content_) != width ||
      cairo_image_surface_get_height(view.content_) != height ||
      cairo_image_surface_get_format(view.content_) != format) {
    if (view.content_ != nullptr) cairo_surface_destroy(view.content_);
    view.content_ = cairo_image_surface_create(format, width, height);
    if (cairo_surface_status(view.content_) != CAIRO_STATUS_SUCCESS) {
      view.dropContent();
      return;
    }
    // A new surface holds none of the view's drawing, so all of it is marked, whatever was marked
    // before.
    const cairo_rectangle_int_t whole{0, 0, width, height};
    cairo_region_union_rectangle(view.content_dirty_, &whole);
  }
  cairo_region_t* region = view.content_dirty_;
  // Swapped before drawing, so marks made by drawRect itself are kept for a later update instead
  // of being lost with this region.
  view.content_dirty_ = cairo_region_create();
  cairo_t* cr = cairo_create(view.content_);
  const int count = cairo_region_num_rectangles(region);
  for (int i = 0; i < count; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    // The rectangles are gathered into one path and clipped together; clipping to one after
    // another would leave only their intersection.
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_clip(cr);
  if (view.clears_) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  // Puts the bounds origin at pixel (0, 0): with an origin of y = 40, content at y = 50 lands on
  // row 10.
  cairo_translate(cr, -view.bounds_origin_.x, -view.bounds_origin_.y);
  const Rect bounds = view.bounds();
  fillBackground(cr, bounds, view.background_);
  cairo_rectangle_int_t extents;
  cairo_region_get_extents(region, &extents);
  cairo_region_destroy(region);
  // Marks are in surface pixels and drawRect expects bounds coordinates, so the origin is added
  // back. The view gets one box around all marks, while the clip still confines its drawing to the
  // marks themselves.
  const Rect dirty = toRect(extents).offsetBy(view.bounds_origin_.x, view.bounds_origin_.y).intersection(bounds);
  if (!dirty.isEmpty()) {
    cairo_save(cr);
    view.drawRect(cr, dirty);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(view.content_);
  // flatKey() includes this number, so raising it makes drawFlat() compose again any surface that
  // contains this view.
  ++view.content_generation_;
}

void Window::drawTree(cairo_t* cr, View& view, Rect clip, size_t depth) {
  float sx = 1.0f, sy = 1.0f;
  if (!shownScale(view, sx, sy)) return;
  const Rect frame = view.shown_frame_;
  const Rect bounds = view.bounds();
  const Point origin = view.shown_bounds_origin_;
  // The part being drawn in the view's own coordinates, widened a little against rounding: a subtree that
  // draws nothing there is passed over before any work on the context (most views beside a band).
  const Rect own_clip = toShownBounds(view, clip, sx, sy).insetBy(-1.0f, -1.0f);
  // Its own bounds decide first; only a view beside the part with subviews free to draw outside it asks them.
  if (own_clip.intersection(Rect(origin, bounds.size)).isEmpty() &&
      (view.clips_ || view.subviews_.empty() || drawnExtent(view, own_clip).isEmpty()))
    return;
  // Maps the view's coordinates to its superview's. A view 100 wide shown 50 wide at x = 20 has sx
  // = 2, so with a zero origin its x = 30 lands at 20 + 30 / 2 = 35.
  const bool scaled = sx != 1.0f || sy != 1.0f;
  cairo_save(cr);
  cairo_translate(cr, frame.x(), frame.y());
  if (scaled) cairo_scale(cr, 1.0f / sx, 1.0f / sy);
  cairo_translate(cr, -origin.x, -origin.y);
  // Taken from the context's real clip and not from own_clip, which was widened by a point for the
  // culling test.
  const Rect visible = clipExtents(cr).intersection(Rect(origin, bounds.size));
  const float alpha = view.shown_alpha_;
  // The subtree is composed at full opacity and blended once. Applying alpha view by view would
  // let overlapping subviews show through each other.
  const bool group = alpha < 1.0f;
  if (group) {
    // A group costs a surface of the clip's size, cleared and then blended whole: it is made only where
    // the subtree draws.
    const Rect extent = drawnExtent(view, clipExtents(cr));
    if (extent.isEmpty()) {
      cairo_restore(cr);
      return;
    }
    // Tried first because a kept surface costs a single paint. When it returns false it has not
    // changed cr, so the group path can carry on from here.
    if (drawFlat(cr, view, alpha, depth)) {
      cairo_restore(cr);
      return;
    }
    ClipToDevicePixels(cr, extent);
  }
  cairo_t* kept = nullptr;
  int left = 0, top = 0;
  if (group) {
    kept = openGroup(cr, depth, left, top);
    if (kept == nullptr) cairo_push_group(cr);
  }
  cairo_t* into = kept != nullptr ? kept : cr;
  // Translucent siblings use the same depth in turn, but a group inside a group needs the next
  // one, since the outer surface is still being drawn into.
  const size_t inner_depth = group ? depth + 1 : depth;
  if (!visible.isEmpty()) drawOwn(into, view, visible);
  if (!view.subviews_.empty()) {
    Rect sub_clip = own_clip;
    // Set after drawOwn(), which clips for itself, so this applies to the subviews. The narrowed
    // sub_clip only helps to skip views; the context's clip decides the pixels.
    if (view.clips_) {
      cairo_rectangle(into, origin.x, origin.y, bounds.width(), bounds.height());
      cairo_clip(into);
      sub_clip = sub_clip.intersection(Rect(origin, bounds.size));
    }
    if (!sub_clip.isEmpty())
      for (auto const& sub : std::vector<std::shared_ptr<View>>(view.subviews_))
        drawTree(into, *sub, sub_clip, inner_depth);
  }
  if (kept != nullptr) {
    cairo_destroy(kept);
    // Looked up by index again, because groups nested inside may have grown the vector and moved
    // its elements.
    cairo_surface_flush(group_surfaces_[depth]);
    // left and top are device pixels, so the surface is placed without a transform. It may be
    // larger than the part in use and hold older pixels beyond it; the clip of cr keeps those out.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, group_surfaces_[depth], left, top);
    cairo_paint_with_alpha(cr, alpha);
  } else if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

cairo_t* Window::openGroup(cairo_t* cr, size_t depth, int& left, int& top) {
  if (!keeps_group_surfaces_) return nullptr;
  // cairo can list a clip only if it is made of rectangles; for another shape the status is an
  // error and the caller falls back to cairo's group.
  cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
  if (clip->status != CAIRO_STATUS_SUCCESS || clip->num_rectangles == 0) {
    cairo_rectangle_list_destroy(clip);
    return nullptr;
  }
  // The clip's rectangles lie on whole device pixels (user coordinates here); the surface's part in use
  // covers them all.
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (int i = 0; i < clip->num_rectangles; ++i) {
    cairo_rectangle_t const& r = clip->rectangles[i];
    for (double x : {r.x, r.x + r.width})
      for (double y : {r.y, r.y + r.height}) {
        double dx = x, dy = y;
        cairo_user_to_device(cr, &dx, &dy);
        x0 = std::min(x0, dx), y0 = std::min(y0, dy), x1 = std::max(x1, dx), y1 = std::max(y1, dy);
      }
  }
  // These become the device position of the surface's first pixel, so the surface need only be as
  // large as the clip and not the window.
  left = static_cast<int>(std::floor(x0));
  top = static_cast<int>(std::floor(y0));
  const int width = static_cast<int>(std::ceil(x1)) - left, height = static_cast<int>(std::ceil(y1)) - top;
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    cairo_rectangle_list_destroy(clip);
    return nullptr;
  }
  if (group_surfaces_.size() <= depth) group_surfaces_.resize(depth + 1, nullptr);
  cairo_surface_t*& surface = group_surfaces_[depth];
  // A surface only grows, side by side: one of 300 x 50 asked for 100 x 200 becomes 300 x 200.
  // Groups of alternating shapes then stop causing new surfaces.
  if (surface == nullptr || cairo_image_surface_get_width(surface) < width ||
      cairo_image_surface_get_height(surface) < height) {
    const int kept_width = surface == nullptr ? 0 : cairo_image_surface_get_width(surface);
    const int kept_height = surface == nullptr ? 0 : cairo_image_surface_get_height(surface);
    cairo_surface_t* made =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, kept_width), std::max(height, kept_height));
    if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(made);
      cairo_rectangle_list_destroy(clip);
      return nullptr;
    }
    // The old surface is released only after its replacement exists, so a failed allocation leaves
    // it for smaller groups to use.
    if (surface != nullptr) cairo_surface_destroy(surface);
    surface = made;
  }
  cairo_t* group = cairo_create(surface);
  // Done before the matrix and clip are set, so the rectangle is in surface pixels. Only the part
  // in use is cleared, which is enough because the clip below bars drawing elsewhere.
  cairo_set_operator(group, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(group, 0, 0, width, height);
  cairo_fill(group);
  cairo_set_operator(group, CAIRO_OPERATOR_OVER);
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  // Shifts device space by the surface's position: with left = 120, what cr would draw at device x
  // = 150 lands on column 30.
  matrix.x0 -= left;
  matrix.y0 -= top;
  cairo_set_matrix(group, &matrix);
  // These are in the user coordinates of cr, so they must be added after its matrix has been
  // copied to the group.
  for (int i = 0; i < clip->num_rectangles; ++i) {
    cairo_rectangle_t const& r = clip->rectangles[i];
    cairo_rectangle(group, r.x, r.y, r.width, r.height);
  }
  cairo_clip(group);
  cairo_rectangle_list_destroy(clip);
  return group;
}

// The inverse of the transform set in drawTree(): with a frame at x = 20, sx = 2 and a zero
// origin, x = 35 becomes (35 - 20) * 2 = 30.
Rect Window::toShownBounds(View const& view, Rect rect, float sx, float sy) {
  const Rect frame = view.shown_frame_;
  const Point origin = view.shown_bounds_origin_;
  return Rect((rect.x() - frame.x()) * sx + origin.x, (rect.y() - frame.y()) * sy + origin.y, rect.width() * sx,
              rect.height() * sy);
}

bool Window::shownScale(View const& view, float& sx, float& sy) {
  if (view.hidden_ || view.shown_alpha_ < 1.0f / 512.0f) return false;
  const Rect frame = view.shown_frame_;
  sx = sy = 1.0f;
  // A view whose own width or height is zero keeps a scale of 1; a ratio of 0 would make callers
  // divide by zero.
  if (view.frame_.width() > 0.0f && view.frame_.height() > 0.0f && frame.size != view.frame_.size) {
    // A view shown shrunk to nothing (a size animated from or to zero) draws nothing; scaling by zero would
    // leave the context unusable for every view after it.
    if (!(frame.width() > 0.0f && frame.height() > 0.0f)) return false;
    sx = view.frame_.width() / frame.width();
    sy = view.frame_.height() / frame.height();
  }
  return true;
}

// Works down the tree with the clip in each view's coordinates and returns one box, which may
// include gaps between subviews.
Rect Window::drawnExtent(View const& view, Rect clip) {
  Rect extent = clip.intersection(Rect(view.shown_bounds_origin_, view.bounds().size));
  if (extent.isEmpty()) extent = Rect::null();
  // A clipping view's subviews draw only within its bounds.
  if (view.clips_) return extent;
  for (auto const& sub : view.subviews_) {
    float sx = 1.0f, sy = 1.0f;
    if (!shownScale(*sub, sx, sy)) continue;
    const Rect frame = sub->shown_frame_;
    const Point origin = sub->shown_bounds_origin_;
    const Rect inner = drawnExtent(*sub, toShownBounds(*sub, clip, sx, sy));
    if (inner.isEmpty()) continue;
    // Maps the subview's box back to this view's coordinates, undoing toShownBounds(): x = 30 with
    // sx = 2 and a frame at x = 20 gives 35.
    extent = extent.unite(Rect((inner.x() - origin.x) / sx + frame.x(), (inner.y() - origin.y) / sy + frame.y(),
                               inner.width() / sx, inner.height() / sy));
  }
  return extent;
}

void Window::bringContentUpToDate(View& view, bool subtree) {
  if (view.retains_ &&
      (view.content_ == nullptr || (view.content_dirty_ != nullptr && !cairo_region_is_empty(view.content_dirty_)))) {
    // Marked since the content step (by a layout or an earlier drawRect): bring it up to date now.
    if (view.content_dirty_ == nullptr) view.content_dirty_ = cairo_region_create();
    // With no surface yet, earlier marks say nothing about what is missing, so the whole content
    // is marked.
    if (view.content_ == nullptr) {
      const cairo_rectangle_int_t whole{0, 0, static_cast<int>(std::ceil(view.frame_.width())),
                                        static_cast<int>(std::ceil(view.frame_.height()))};
      cairo_region_union_rectangle(view.content_dirty_, &whole);
    }
    updateContent(view);
  }
  // Hidden subviews are left out here because they add nothing to the composed pixels; flatKey()
  // stops at them too.
  if (subtree)
    for (auto const& sub : std::vector<std::shared_ptr<View>>(view.subviews_))
      if (!sub->hidden_) bringContentUpToDate(*sub, true);
}

bool Window::flattenable(View const& view, bool top) {
  // A view without its own surface draws afresh in each pass, and no generation number would tell
  // that its pixels had changed.
  if (!view.retains_) return false;
  // The top view's scale is not tested here, since drawFlat() checks the whole transform of the
  // context instead.
  if (!top) {
    float sx = 1.0f, sy = 1.0f;
    if (!shownScale(view, sx, sy)) return true;  // draws nothing
    if (sx != 1.0f || sy != 1.0f) return false;
  }
  for (auto const& sub : view.subviews_)
    if (!flattenable(*sub, false)) return false;
  return true;
}

// Everything the composed subtree's pixels depend on: each view's pixels (by generation), placement,
// visibility and opacity, in drawing order. The top view's own place and opacity are applied when the
// surface is laid over the window.
void Window::flatKey(View const& view, bool top, std::vector<uint64_t>& key) {
  // Floats are compared by bit pattern, so the key is an exact match. At worst 0 and -0 count as
  // different and cause one needless recomposition.
  auto bits = [](float value) {
    uint32_t out;
    std::memcpy(&out, &value, sizeof out);
    return static_cast<uint64_t>(out);
  };
  key.push_back(reinterpret_cast<uintptr_t>(&view));
  key.push_back(view.hidden_ ? 1u : 0u);
  if (view.hidden_) return;
  key.push_back(view.content_generation_);
  key.push_back(reinterpret_cast<uintptr_t>(view.content_));
  key.push_back(view.clips_ ? 1u : 0u);
  for (float value : {view.frame_.width(), view.frame_.height(), view.bounds_origin_.x, view.bounds_origin_.y,
                      view.shown_bounds_origin_.x, view.shown_bounds_origin_.y})
    key.push_back(bits(value));
  // Left out for the top view so that a panel which only fades, or moves by whole pixels, keeps
  // using its surface.
  if (!top)
    for (float value : {view.shown_frame_.x(), view.shown_frame_.y(), view.shown_frame_.width(),
                        view.shown_frame_.height(), view.shown_alpha_})
      key.push_back(bits(value));
  // The count marks where a view's subviews end, so the same views nested differently do not give
  // the same key.
  key.push_back(view.subviews_.size());
  for (auto const& sub : view.subviews_) flatKey(*sub, false, key);
}

bool Window::drawFlat(cairo_t* cr, View& view, float alpha, size_t depth) {
  auto drop = [&view] {
    if (view.flat_ != nullptr) cairo_surface_destroy(view.flat_);
    view.flat_ = nullptr;
    view.flat_key_.clear();
  };
  // Laid over the window unscaled and on whole pixels, the surface gives the very pixels a group would.
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  // A panel at x = 10 qualifies; at x = 10.5 its pixels would be resampled, so it is composed as a
  // group and the kept surface is released.
  if (!flattenable(view, true) || matrix.xx != 1.0 || matrix.yy != 1.0 || matrix.xy != 0.0 || matrix.yx != 0.0 ||
      matrix.x0 != std::round(matrix.x0) || matrix.y0 != std::round(matrix.y0)) {
    drop();
    return false;
  }
  // Must come before the key is built, because updating content raises the generation numbers the
  // key records.
  bringContentUpToDate(view, true);
  std::vector<uint64_t> key;
  flatKey(view, true, key);
  if (view.flat_ == nullptr || key != view.flat_key_) {
    // Dropped before the new surface is tried, so a failure below leaves neither an outdated
    // surface nor a key that could match it.
    drop();
    constexpr float kFar = 1 << 24;
    // The clip is practically unlimited, so the surface covers the whole subtree and not just the
    // part repainted now. Later passes can then take other parts from it.
    const Rect whole = drawnExtent(view, Rect(-kFar, -kFar, 2 * kFar, 2 * kFar)).integral();
    if (whole.isEmpty() || whole.width() > kMaxImageSide || whole.height() > kMaxImageSide) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(whole.width()),
                                                          static_cast<int>(whole.height()));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return false;
    }
    cairo_t* flat = cairo_create(surface);
    cairo_translate(flat, -whole.x(), -whole.y());
    // What the group would hold: the view's own pixels, then its subviews.
    const Point origin = view.shown_bounds_origin_;
    const Rect visible = whole.intersection(Rect(origin, view.bounds().size));
    if (!visible.isEmpty()) drawOwn(flat, view, visible);
    // Passes depth and not depth + 1: this view draws into its own surface, so the group surface
    // of this depth is still free for translucent subviews.
    for (auto const& sub : std::vector<std::shared_ptr<View>>(view.subviews_)) drawTree(flat, *sub, whole, depth);
    cairo_destroy(flat);
    cairo_surface_flush(surface);
    view.flat_ = surface;
    view.flat_extent_ = whole;
    view.flat_key_ = std::move(key);
  }
  // The surface is placed in the view's coordinates, and the clip of cr limits the paint to the
  // part being repainted.
  cairo_set_source_surface(cr, view.flat_, view.flat_extent_.x(), view.flat_extent_.y());
  cairo_paint_with_alpha(cr, alpha);
  return true;
}

void Window::drawOwn(cairo_t* cr, View& view, Rect visible) {
  cairo_save(cr);
  const Point origin = view.shown_bounds_origin_;
  // Confines a view's own drawing to its bounds, even when clips_ is off and its subviews may draw
  // outside.
  cairo_rectangle(cr, origin.x, origin.y, view.frame_.width(), view.frame_.height());
  cairo_clip(cr);
  if (view.retains_) {
    bringContentUpToDate(view, false);
    // Still null when the view has no area, is too large for a surface or the allocation failed;
    // its own pixels are then left out.
    if (view.content_ != nullptr) {
      // Surface pixel (0, 0) holds the content at the bounds origin it was drawn for.
      cairo_set_source_surface(cr, view.content_, view.bounds_origin_.x, view.bounds_origin_.y);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_paint(cr);
    }
  } else {
    // Without a kept surface the view draws straight into the target whenever a part of it is
    // repainted, with visible telling it which part.
    fillBackground(cr, Rect(origin, view.frame_.size), view.background_);
    view.drawRect(cr, visible);
  }
  cairo_restore(cr);
}

// --- Pixels ---

Image Window::snapshot() const {
  cairo_surface_flush(surface_);
  const int width = cairo_image_surface_get_width(surface_);
  const int height = cairo_image_surface_get_height(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  unsigned char const* data = cairo_image_surface_get_data(surface_);
  PixelBuffer out(width, height);
  for (int y = 0; y < height; ++y) {
    // Rows are found by cairo's stride, which may be wider than the pixels in them.
    uint32_t const* row = reinterpret_cast<uint32_t const*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
    uint32_t* to = out.Row(y);
    // RGB24 leaves the top byte of each pixel undefined, so it is cleared to make equal pictures
    // compare equal.
    for (int x = 0; x < width; ++x) to[x] = row[x] & 0x00FFFFFFu;
  }
  return Image(std::move(out));
}

void Window::writePng(std::filesystem::path const& path) const { WritePngFile(snapshot(), path); }

// --- Input ---

double Window::now() const {
  std::shared_ptr<RunLoop> loop = RunLoop::main();
  if (loop == nullptr) return 0.0;
  return std::chrono::duration<double>(loop->clock().now()).count();
}

View* Window::hitTest(Point point) const {
  if (root_ == nullptr) return nullptr;
  // From window to root bounds coordinates: with the frame at (0, 0) and a bounds origin of y =
  // 40, the point (10, 5) becomes (10, 45).
  const Point local{point.x - root_->frame().x() + root_->bounds().x(),
                    point.y - root_->frame().y() + root_->bounds().y()};
  return root_->hitTest(local);
}

void Window::touchDown(Point point) {
  if (touch_ != nullptr) return;
  View* hit = hitTest(point);
  if (hit == nullptr) return;
  // A view not owned by a shared_ptr gives null here and receives no touch, since the touch is
  // built from a shared reference.
  std::shared_ptr<View> target = hit->weak_from_this().lock();
  if (target == nullptr) return;
  const double time = now();
  // Stored before the view is told, so a handler that calls cancelTouch() finds the touch.
  touch_ = std::make_shared<Touch>(target, point, time);
  const TouchSet touches{touch_};
  const TouchEvent event{touches, time};
  target->touchesBegan(touches, &event);
}

void Window::touchMoved(Point point) {
  if (touch_ == nullptr) return;
  // Held locally because the handler may cancel the touch and empty touch_. The move goes to the
  // view first hit, wherever the point now is.
  std::shared_ptr<Touch> touch = touch_;
  const double time = now();
  touch->update(TouchPhase::kMoved, point, time);
  const TouchSet touches{touch};
  const TouchEvent event{touches, time};
  touch->view()->touchesMoved(touches, &event);
}

void Window::touchUp(Point point) {
  if (touch_ == nullptr) return;
  std::shared_ptr<Touch> touch = std::move(touch_);
  // Emptied before the handler runs, so during it touchIsDown() is false and a new press is
  // accepted. cancelTouch() keeps the same order.
  touch_ = nullptr;
  const double time = now();
  touch->update(TouchPhase::kEnded, point, time);
  const TouchSet touches{touch};
  const TouchEvent event{touches, time};
  touch->view()->touchesEnded(touches, &event);
}

void Window::cancelTouch() {
  if (touch_ == nullptr) return;
  std::shared_ptr<Touch> touch = std::move(touch_);
  touch_ = nullptr;
  const double time = now();
  // No new point comes with a cancel, so the touch ends at its last known position.
  touch->update(TouchPhase::kCancelled, touch->locationInWindow(), time);
  const TouchSet touches{touch};
  const TouchEvent event{touches, time};
  touch->view()->touchesCancelled(touches, &event);
}

void Window::keyDown(KeyEvent const& event) {
  if (first_responder_ != nullptr) first_responder_->keyDown(event);
}

void Window::insertText(std::string_view utf8) {
  if (first_responder_ != nullptr && !utf8.empty()) first_responder_->insertText(utf8);
}

bool Window::wantsTextInput() const { return first_responder_ != nullptr && first_responder_->acceptsTextInput(); }

bool Window::setFirstResponder(Responder* responder) {
  // Setting the present responder again succeeds without asking it to resign. A refusal below
  // leaves it in place, and null simply clears the role.
  if (responder == first_responder_) return true;
  if (first_responder_ != nullptr && !first_responder_->canResignFirstResponder()) return false;
  dropFirstResponder();
  first_responder_ = responder;
  if (responder != nullptr) responder->first_in_ = this;
  return true;
}

// Does not ask the responder, unlike setFirstResponder(). Both ends of the link are cleared
// together, so first_in_ never names a window that has let the responder go.
void Window::dropFirstResponder() {
  if (first_responder_ != nullptr) first_responder_->first_in_ = nullptr;
  first_responder_ = nullptr;
}

}  // namespace platform::ui
