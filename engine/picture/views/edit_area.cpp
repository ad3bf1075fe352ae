/*
 * Computes where a canvas's picture lies in its window and stores the results in the canvas. The
 * constructor resets the view to zoom 1 without rotation, and `set_view_transform_canvas` then
 * derives the transforms, raster rectangle, scroll origin and edit rectangle in that order, each
 * step building on the earlier ones. Code that changes the zoom, matrix or centres has to run one
 * of the `set_view_transform` methods afterwards, or the derived rectangles go stale. The rest
 * forwards conversions to the canvas and handles activation, the brush ghost and closing.
 */
#include "engine/picture/views/edit_area.h"

#include <algorithm>
#include <cstdint>
#include <typeinfo>

#include "engine/core/painting_hooks.h"
#include "engine/picture/model/canvas.h"
#include "engine/picture/selection/marquee.h"
#include "engine/picture/views/document_window.h"

// Each entry is top, left, bottom, right. The left and top of entry 1 are repeated as 380 and 34
// in `compute_edit_rect`, so the two must change together.
const PadInsets PadArray[2] = {{0, 0, 0, 0}, {34, 380, 34, 9}};
UInt8 gShowBrushGhost = 0;
TnvlEditArea* TnvlEditArea::sCurrent = nullptr;

namespace {

// (a + b) × 65536 / 2, truncated toward zero, without overflow on the way.
SInt32 half_fixed(SInt64 sum) { return static_cast<SInt32>(sum * 65536 / 2); }

// Keeps values within 16 bits, so that the later casts to `SInt16` lose nothing. A result of
// -32767 or 32767 also serves as the mark of an overflow.
SInt32 clamp_coordinate(SInt32 v) { return std::clamp<SInt32>(v, -32767, 32767); }

}  // namespace

TnvlEditArea::TnvlEditArea(const TKdRect& rect, canvas& shown, bool mode) : TnvlView(rect), doc(&shown) {
  canvas& c = *doc;
  // Set before the geometry is computed, because `compute_edit_rect` reads the mode.
  c.edit_area_mode = mode ? 1 : 0;
  c.window_rect = RectConverter::GetRect(rect);
  c.window_centre[0] = half_fixed(SInt64{c.window_rect.left} + c.window_rect.right);
  c.window_centre[1] = half_fixed(SInt64{c.window_rect.top} + c.window_rect.bottom);
  c.picture_centre[0] = half_fixed(c.width);
  c.picture_centre[1] = half_fixed(c.height);
  // 0x10000 is 1.0 in 16.16 fixed point, so the zoom is 1 and the matrix below is the identity.
  c.zoom = 0x10000;
  c.view_matrix[0] = 0x10000;
  c.view_matrix[1] = 0;
  c.view_matrix[2] = 0;
  c.view_matrix[3] = 0x10000;
  c.transforms.Init(c.picture_centre, c.window_centre, c.zoom, c.view_matrix);
  set_view_transform_inval(false);
}

TnvlEditArea::~TnvlEditArea() {
  // A deleted area must not stay reachable as the current one.
  if (sCurrent == this) sCurrent = nullptr;
}

TnvlDocWindow* TnvlEditArea::GetDocWindow() {
  auto* window = dynamic_cast<TnvlDocWindow*>(GetTnvlWindow());
  if (window == nullptr) throw std::bad_cast();
  return window;
}

const PadInsets& TnvlEditArea::GetPad() const { return PadArray[doc->edit_area_mode ? 1 : 0]; }

const CanvasTransforms& TnvlEditArea::GetTransforms() const { return doc->transforms; }
const Rect& TnvlEditArea::GetWindowRect() const { return doc->window_rect; }

// Sizes the raster as the picture plus a margin of four fifths of the window on each side. A
// window 1000 wide has margins of 800, so a picture 500 wide in raster units gives 2 * 800 + 500 =
// 2100.
void TnvlEditArea::compute_raster_rect() {
  canvas& c = *doc;
  const SInt32 w = c.window_rect.right - c.window_rect.left;
  const SInt32 h = c.window_rect.bottom - c.window_rect.top;
  c.horizontal_margin = (w * 4) / 5;
  c.vertical_margin = (h * 4) / 5;
  // The picture's raster bounds are measured about the centre of a provisional raster.
  c.raster_rect.bottom = 30000;
  c.raster_rect.right = 30000;
  long_rect r;
  c._raster_bounding_longrect(nullptr, &r);
  // Only the height and width of `r` are used, so the position of the provisional centre cancels
  // out.
  c.raster_rect = long_rect{0, 0, 2 * c.vertical_margin + (r.bottom - r.top), 2 * c.horizontal_margin + (r.right - r.left)};
  // The smallest whole divisor that brings the longer side below 32767: 2100 gives 1, 40000 gives
  // 2.
  c.raster_divisor = static_cast<SInt16>(std::max(c.raster_rect.bottom, c.raster_rect.right) / 32767 + 1);
}

void TnvlEditArea::compute_edit_rect() {
  canvas& c = *doc;
  long_rect r;
  c._raster_bounding_longrect(nullptr, &r);
  // Subtracting the scroll origin turns raster coordinates into coordinates relative to the
  // window's view.
  r.top = clamp_coordinate(r.top - c.scroll_origin.top);
  r.bottom = clamp_coordinate(r.bottom - c.scroll_origin.top);
  r.left = clamp_coordinate(r.left - c.scroll_origin.left);
  r.right = clamp_coordinate(r.right - c.scroll_origin.left);
  // The limits lie one inside the clamp range, so an edge that was clamped is caught here.
  const bool h_overflow = r.left < -32766 || r.right > 32766;
  const bool v_overflow = r.top < -32766 || r.bottom > 32766;

  Rect e{static_cast<SInt16>(r.top), static_cast<SInt16>(r.left), static_cast<SInt16>(r.bottom),
         static_cast<SInt16>(r.right)};
  if (c.edit_area_mode) OffsetRect(&e, 380, 34);
  SectRect(&e, &c.window_rect, &c.edit_rect);

  // Only a zoom below 0x10000 without rotation goes on to the adjustment; otherwise the
  // intersection above is final.
  if (c.zoom > 0xFFFF || c.rotation != 0) return;
  // At zoom 1 or less the far edges end exactly where the picture's last pixels end on screen.
  const Point last{static_cast<SInt16>(c.height - 1), static_cast<SInt16>(c.width - 1)};
  Point on_screen;
  c._picture_point_to_window_point(&last, &on_screen);
  // The edge moves only if the last column falls strictly inside the rectangle. After an overflow
  // the clamped edge says nothing about the picture's real end, so it is left alone.
  if (!h_overflow && on_screen.h > c.edit_rect.left && on_screen.h < c.edit_rect.right) {
    // One past the last column, since the right edge of a rectangle is exclusive.
    const Point edge{static_cast<SInt16>(c.height - 1), c.width};
    Point p;
    c._picture_point_to_window_point(&edge, &p);
    c.edit_rect.right = p.h;
  }
  if (!v_overflow && on_screen.v > c.edit_rect.top && on_screen.v < c.edit_rect.bottom) {
    const Point edge{c.height, static_cast<SInt16>(c.width - 1)};
    Point p;
    c._picture_point_to_window_point(&edge, &p);
    c.edit_rect.bottom = p.v;
  }
}

void TnvlEditArea::set_view_transform_canvas() {
  canvas& c = *doc;
  c.transforms.Init(c.picture_centre, c.window_centre, c.zoom, c.view_matrix);
  // Has to come before the conversion below, which works in the raster laid out here.
  compute_raster_rect();
  long_point p;
  c._picture_fixed_to_raster_long(c.picture_centre, &p);
  const SInt32 wh = c.window_rect.bottom - c.window_rect.top;
  const SInt32 ww = c.window_rect.right - c.window_rect.left;
  long_rect& s = c.scroll_origin;
  // Puts the picture's centre in the middle of the window: a centre at 1050 in a window 1000 wide
  // gives left 550 and right 1550. Negative origins become 0.
  s.top = std::max<SInt32>(p.v - wh / 2, 0);
  s.left = std::max<SInt32>(p.h - ww / 2, 0);
  s.bottom = s.top + wh;
  // Moves the view back inside the raster at its full height. For windows at least two pixels high
  // the margins alone cover the window height, so the top does not drop below 0.
  if (s.bottom > c.raster_rect.bottom) {
    s.top -= s.bottom - c.raster_rect.bottom;
    s.bottom = c.raster_rect.bottom;
  }
  s.right = s.left + ww;
  if (s.right > c.raster_rect.right) {
    s.left -= s.right - c.raster_rect.right;
    s.right = c.raster_rect.right;
  }
  compute_edit_rect();
}

void TnvlEditArea::set_view_transform_inval(bool inval) {
  set_view_transform_canvas();
  if (inval) Invalidate();
}

// The marquee is invalidated after the geometry is recomputed.
void TnvlEditArea::set_view_transform() {
  set_view_transform_inval(true);
  inval_marquee_bits();
}

void TnvlEditArea::picture_rect_to_window_rect4(const Rect* in, SInt32* out) const {
  doc->_picture_rect_to_window_rect4(in, out);
}
void TnvlEditArea::raster_bounding_longrect(const Rect* in, long_rect* out) const {
  doc->_raster_bounding_longrect(in, out);
}
void TnvlEditArea::picture_point_to_window_fixed(const Point* in, SInt32* out) const {
  doc->_picture_point_to_window_fixed(in, out);
}
void TnvlEditArea::picture_fixed_to_raster_long(const SInt32* in, long_point* out) const {
  doc->_picture_fixed_to_raster_long(in, out);
}
void TnvlEditArea::screen_bounding_rect(const Rect* in, Rect* out) const { doc->_screen_bounding_rect(in, out); }
void TnvlEditArea::picture_fixed_to_window_fixed(const SInt32* in, SInt32* out) const {
  doc->_picture_fixed_to_window_fixed(in, out);
}
void TnvlEditArea::picture_point_to_window_point(const Point* in, Point* out) const {
  doc->_picture_point_to_window_point(in, out);
}

void TnvlEditArea::OnActivate(bool active) {
  if (doc->auto_painting_settings) {
    if (active && gPaintingHooks.load_settings)
      gPaintingHooks.load_settings(*doc->auto_painting_settings);
    else if (!active && gPaintingHooks.save_settings)
      gPaintingHooks.save_settings(*doc->auto_painting_settings);
  }
  // Runs even when the canvas has no auto-painting settings or the hooks are unset.
  doc->SwitchCloneSource(active);
}

// Does nothing when no area is current or the area has no ghost.
void TnvlEditArea::invalidateBrushGhost() {
  if (sCurrent == nullptr) return;
  if (BrushGhost* ghost = sCurrent->getBrushGhost()) ghost->Redraw();
}

bool TnvlEditArea::RulersShown() const { return doc->ruler_info && doc->ruler_info->first != 0; }
bool TnvlEditArea::GuidesShown() const { return doc->guide_info && doc->guide_info->flags[0] != 0; }

void TnvliPadEditArea::Create() { sRegistered = true; }

BrushGhost* TnvliPadEditArea::getBrushGhost() {
  // A changed setting discards the old ghost. No ghost is made here, so the result is null unless
  // one was stored in `brush_ghost`.
  if (gShowBrushGhost != ghost_shown) {
    delete brush_ghost;
    brush_ghost = nullptr;
  }
  if (brush_ghost == nullptr && gShowBrushGhost) ghost_shown = 1;
  return brush_ghost;
}

// The window is deleted together with its edit area, so `area` must not be used afterwards. A null
// area is ignored, but one without a document window makes `GetDocWindow` throw.
void close_document_window(TnvlEditArea* area) {
  if (area) area->GetDocWindow()->Dispose();
}
