// The view that shows a canvas in its document window. It keeps no geometry of its own: it works on the
// canvas's view state (zoom, view matrix, window and raster rectangles, scroll origin, transforms) and
// computes the raster rectangle, scroll origin and edit rectangle from it.
#pragma once

#include <vector>

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/model/canvas_transforms.h"
#include "engine/picture/views/view.h"

class canvas;
class TnvlDocWindow;
class IEventDelegate;

// Insets (top, left, bottom, right) of the edit area in its window, by edit-area mode.
struct PadInsets {
  SInt16 top;
  SInt16 left;
  SInt16 bottom;
  SInt16 right;
};
extern const PadInsets PadArray[2];

// The brush ghost shown over the canvas; none is made on this platform.
class BrushGhost {
 public:
  virtual ~BrushGhost() = default;
  virtual void Redraw() {}
  // The bristles of the brush being shown; nothing is drawn on this platform.
  virtual void SetRealBristleGhost(int, int, int, Point*, int, int) {}
};

// Set when the user wants the brush ghost shown.
extern UInt8 gShowBrushGhost;

class TnvlEditArea : public TnvlView {
 public:
  TnvlEditArea(const TKdRect& rect, canvas& shown, bool mode);
  // Stops being the current edit area.
  ~TnvlEditArea() override;

  void Invalidate() override {}
  void Invalidate(const TKdRect&) override {}
  virtual void UpdateCursor() {}
  virtual void draw_gray_area() {}
  virtual BrushGhost* getBrushGhost() = 0;
  virtual void setModalDelegate(IEventDelegate* delegate) { modal_delegate = delegate; }
  virtual IEventDelegate* getModalDelegate() const { return modal_delegate; }
  virtual void move_window_real(Rect, SInt32, SInt32) {}

  static TnvlEditArea* GetCurrent() { return sCurrent; }
  static void SetCurrent(TnvlEditArea* area) { sCurrent = area; }
  bool IsCurrent() const { return sCurrent == this; }

  canvas* GetCanvas() const { return doc; }
  // The document window above the area; throws std::bad_cast when there is none.
  TnvlDocWindow* GetDocWindow();
  const PadInsets& GetPad() const;
  bool isFullScreenMode() const { return true; }

  // Geometry.
  void compute_raster_rect();
  void compute_edit_rect();
  void set_view_transform_canvas();
  void set_view_transform_inval(bool inval);
  void set_view_transform();

  // The canvas's conversions of the same names.
  void picture_rect_to_window_rect4(const Rect* in, SInt32* out) const;
  void raster_bounding_longrect(const Rect* in, long_rect* out) const;
  void picture_point_to_window_fixed(const Point* in, SInt32* out) const;
  void picture_fixed_to_raster_long(const SInt32* in, long_point* out) const;
  void screen_bounding_rect(const Rect* in, Rect* out) const;
  void picture_fixed_to_window_fixed(const SInt32* in, SInt32* out) const;
  void picture_point_to_window_point(const Point* in, Point* out) const;

  // The canvas's transforms and window rectangle.
  const CanvasTransforms& GetTransforms() const;
  const Rect& GetWindowRect() const;

  // Hands the canvas's auto-painting settings to the auto-painting object on activation and takes them back
  // on deactivation, then switches the canvas's clone source.
  void OnActivate(bool active);
  // Asks the current edit area's brush ghost to redraw.
  static void invalidateBrushGhost();
  void InvalidateWindow(Rect) {}
  void UpdateWindowTitle() {}

  // The rulers and guides flags of the canvas.
  bool RulersShown() const;
  bool GuidesShown() const;

  canvas* doc;
  BrushGhost* brush_ghost = nullptr;
  UInt8 ghost_shown = 0;
  UInt8 ghost_flag2 = 0;
  Ptr mode_block = nullptr;  // a block only mode 1 would use; freed on disposal
  IEventDelegate* modal_delegate = nullptr;
  std::vector<SInt32> long_list;

 private:
  static TnvlEditArea* sCurrent;
};

class TnvliPadEditArea : public TnvlEditArea {
 public:
  TnvliPadEditArea(const TKdRect& rect, canvas& shown, bool mode) : TnvlEditArea(rect, shown, mode) {}

  // Notes the first creation; nothing else.
  void Create() override;
  void BoundsChanged() override {}
  BrushGhost* getBrushGhost() override;

  bool pad_flag = false;
  static inline bool sRegistered = false;
};

// Closes the document window of the edit area, which disposes its canvas.
void close_document_window(TnvlEditArea* area);
