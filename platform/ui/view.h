// Views: the rectangles screens are built of, in a tree drawn by the window they are in.
//
// Geometry. A view's frame is its rectangle in its superview's coordinates, in points (one point is one
// window pixel). Its bounds are its own coordinate space: the frame's size at the bounds origin
// (normally 0, 0; a scroll view moves it to show another part of its content). Subviews are placed in
// their superview's bounds coordinates and drawn in order, later ones above earlier ones.
//
// Appearance. A hidden view draws nothing and takes no touches, and neither do its subviews. alpha (0-1)
// applies to the view and everything inside it as one group: the subtree is drawn, then laid over what
// is below at that opacity. The background colour fills the bounds before drawRect. Subviews may draw
// outside their superview unless it clips to its bounds; a view's own drawing is always clipped to its
// bounds.
//
// Drawing. setNeedsDisplayInRect() marks part of a view as out of date; the main loop's display pass
// (Window::display) then repaints the marked parts of the window, calling drawRect with a cairo context
// in the view's bounds coordinates, clipped to the part being repainted (which never exceeds the
// bounds). A view draws straight onto the window, so its drawRect must draw the same picture whenever it
// is called for the same state: the window may ask it for any part of it, whenever something above or
// below changes there. A view that keeps its own pixel surface (setRetainsContent) is drawn into that
// surface only for the parts it marked itself, and the window shows the surface: pixels outside a marked
// part persist between partial redraws, and blend modes blend with the view's own earlier drawing.
//
// Layout. Changing a view's size repositions and resizes its subviews by their autoresizing masks (at
// once) and marks it for layout; the display pass then calls layoutSubviews on every marked view, top
// down, before drawing.
//
// Animation: see animation.h. The geometry and alpha read back are always the values last set; the
// values on screen (presentation*) differ only while an animation runs. Hit testing uses the values set.
//
// Ownership: views are made with std::make_shared; a superview holds its subviews, a window its root;
// the superview and window pointers are not owning. Everything here belongs to the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/animation.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/responder.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;

namespace platform::ui {

class ViewController;
class Window;
struct PropertyAnimation;

// How a view follows a change of its superview's size: the flexible parts share the change in
// proportion to their sizes (evenly when all of them are 0); fixed parts keep their size. The values are
// fixed bits, so a mask written as a number (45: the four margins) always means the same.
enum Autoresizing : uint32_t {
  kAutoresizeNone = 0,
  kFlexibleLeftMargin = 1,
  kFlexibleWidth = 2,
  kFlexibleRightMargin = 4,
  kFlexibleTopMargin = 8,
  kFlexibleHeight = 16,
  kFlexibleBottomMargin = 32,
};

class View : public Responder, public std::enable_shared_from_this<View> {
 public:
  explicit View(Rect frame = Rect());
  ~View() override;

  // --- Geometry (the values set) ---
  Rect frame() const { return frame_; }
  void setFrame(Rect frame);
  Point center() const { return Point{frame_.midX(), frame_.midY()}; }
  void setCenter(Point center);
  Rect bounds() const { return Rect(bounds_origin_, frame_.size); }
  void setBoundsOrigin(Point origin);

  // --- Appearance ---
  bool hidden() const { return hidden_; }
  void setHidden(bool hidden);
  float alpha() const { return alpha_; }
  // Clamped to 0-1; NaN counts as 0.
  void setAlpha(float alpha);
  Color backgroundColor() const { return background_; }
  void setBackgroundColor(Color color);
  // An opaque view promises to cover its bounds; its own surface (when it keeps one) then has no alpha.
  bool opaque() const { return opaque_; }
  void setOpaque(bool opaque);
  bool clipsToBounds() const { return clips_; }
  void setClipsToBounds(bool clips);

  // --- Hierarchy ---
  View* superview() const { return superview_; }
  std::vector<std::shared_ptr<View>> const& subviews() const { return subviews_; }
  // Adds `view` above the other subviews, first taking it from its former superview. Adding a view to
  // itself or to one of its descendants throws std::invalid_argument.
  void addSubview(std::shared_ptr<View> view);
  // Inserts at `index` of the subviews (clamped to their count), 0 being the bottom.
  void insertSubview(std::shared_ptr<View> view, size_t index);
  void insertSubviewAbove(std::shared_ptr<View> view, View const* sibling);
  void insertSubviewBelow(std::shared_ptr<View> view, View const* sibling);
  void removeFromSuperview();
  // Moves a subview to the top or the bottom of the subviews; nothing when it is not a subview.
  void bringSubviewToFront(View const* view);
  void sendSubviewToBack(View const* view);
  // Subviews of a higher stacking level always lie above those of a lower one: adding, inserting and
  // moving place a view within the views of its own level (0 unless set). kMessageLevel is for notices
  // that must stay in front of every panel and popover.
  static constexpr int kMessageLevel = 100;
  int stackingLevel() const { return level_; }
  void setStackingLevel(int level);
  bool isDescendantOf(View const* view) const;  // true for the view itself
  Window* window() const override { return window_; }
  // The controller whose view this is, or null.
  ViewController* viewController() const { return controller_; }

  // --- Drawing ---
  void setNeedsDisplay();
  // `rect` in bounds coordinates; the part outside the bounds is ignored.
  void setNeedsDisplayInRect(Rect rect);
  // Draws the view's content for `dirty` (bounds coordinates, within the bounds; the context is clipped
  // to it, its user space is the bounds). The default draws nothing.
  virtual void drawRect(cairo_t* cr, Rect dirty);
  // Keep a pixel surface of the view's own (see above). Turning it on marks the whole view.
  bool retainsContent() const { return retains_; }
  void setRetainsContent(bool retains);
  // Clear the marked part (to transparent, or black for an opaque view) before drawRect; on by default.
  // Off, a view with its own surface draws over what the part held.
  bool clearsContextBeforeDrawing() const { return clears_; }
  void setClearsContextBeforeDrawing(bool clears) { clears_ = clears; }

  // --- Layout ---
  uint32_t autoresizingMask() const { return autoresizing_; }
  void setAutoresizingMask(uint32_t mask) { autoresizing_ = mask; }
  bool autoresizesSubviews() const { return autoresizes_subviews_; }
  void setAutoresizesSubviews(bool on) { autoresizes_subviews_ = on; }
  void setNeedsLayout();
  bool needsLayout() const { return needs_layout_; }
  // Lays out this view (when marked) and then its subviews, top down.
  void layoutIfNeeded();
  // Called by the layout pass; the default does nothing.
  virtual void layoutSubviews();

  // --- Coordinates (from the values set) ---
  Point convertPoint(Point point, View const* to) const;    // to null: window coordinates
  Point convertPointFrom(Point point, View const* from) const;
  Rect convertRect(Rect rect, View const* to) const;
  Rect convertRectFrom(Rect rect, View const* from) const;

  // --- Touches ---
  bool userInteractionEnabled() const { return interaction_; }
  void setUserInteractionEnabled(bool enabled) { interaction_ = enabled; }
  // The deepest view of this subtree at `point` (bounds coordinates) that takes touches: not hidden,
  // alpha at least 0.01, interaction enabled, the point inside it; subviews from the top down first.
  virtual View* hitTest(Point point);
  virtual bool pointInside(Point point) const;
  Responder* nextResponder() const override;

  // --- Animation (animation.h) ---
  static void animate(AnimationOptions const& options, std::function<void()> const& changes,
                      std::function<void(bool finished)> completion = {});
  // Ends the view's running animations (not its subviews'): the drawn values jump to the values set and
  // their completions get finished = false.
  void cancelAnimations();
  bool isAnimating() const;
  Rect presentationFrame() const { return shown_frame_; }
  Point presentationBoundsOrigin() const { return shown_bounds_origin_; }
  float presentationAlpha() const { return shown_alpha_; }

 protected:
  // Hooks around moves in the tree; the defaults do nothing.
  virtual void willMoveToSuperview(View* superview);
  virtual void didMoveToSuperview();
  virtual void willMoveToWindow(Window* window);
  virtual void didMoveToWindow();

 private:
  friend class Window;
  friend class ViewController;
  friend class Animator;

  enum class Property { kFrame, kBoundsOrigin, kAlpha, kCount };

  void insertAt(std::shared_ptr<View> view, size_t index);
  // `index` among the subviews other than `view`, clamped to the span of `view`'s stacking level.
  size_t indexWithinLevel(View const* view, size_t index) const;
  void detachFromSuperview();
  void setWindow(Window* window);
  void resizeWithOldSuperviewSize(Size old_size);
  // Marks the window pixels this view and its subtree cover now (drawn values); `include_self_hidden`
  // counts the view even when it is hidden (for a change of `hidden` itself).
  void invalidateShown(bool include_self_hidden = false);
  Rect shownExtentInSuperview(bool include_self_hidden) const;
  // From this view's bounds coordinates to the window's, through the drawn values.
  Rect shownRectToWindow(Rect rect) const;
  // Sets a drawn value (animation ticks, and setters outside an animation).
  void setShown(Property property, float const* value);
  // Records or ends the animation of `property` as a setter changes it.
  bool animateChange(Property property, float const* to);
  void cancelAnimation(Property property);
  void dropContent();

  Rect frame_;
  Point bounds_origin_;
  bool hidden_ = false;
  float alpha_ = 1.0f;
  Color background_ = Color::clear();
  bool opaque_ = false;
  bool clips_ = false;
  bool retains_ = false;
  bool clears_ = true;
  bool interaction_ = true;
  uint32_t autoresizing_ = kAutoresizeNone;
  bool autoresizes_subviews_ = true;
  bool needs_layout_ = false;
  int level_ = 0;

  // What is on screen now.
  Rect shown_frame_;
  Point shown_bounds_origin_;
  float shown_alpha_ = 1.0f;
  std::shared_ptr<PropertyAnimation> animations_[static_cast<int>(Property::kCount)];

  View* superview_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  Window* window_ = nullptr;
  ViewController* controller_ = nullptr;

  // The own pixel surface (retainsContent) and its marked parts, in surface pixels; the generation counts
  // every change of its pixels.
  cairo_surface_t* content_ = nullptr;
  cairo_region_t* content_dirty_ = nullptr;
  uint64_t content_generation_ = 0;

  // A translucent view's subtree composed once, in its bounds coordinates over `flat_extent_`, and what it
  // was composed from (Window::drawFlat).
  cairo_surface_t* flat_ = nullptr;
  Rect flat_extent_;
  std::vector<uint64_t> flat_key_;
};

}  // namespace platform::ui
