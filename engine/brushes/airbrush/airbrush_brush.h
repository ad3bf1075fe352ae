// The pure airbrush (brush type 4, dab type "Projection"): a nozzle held above the canvas sprays paint in a
// circular cone. The apex sits above the pen at the height "radius", the axis follows the pen's tilt and
// bearing and the half-angle is "spread". Paint lands where the cone meets the canvas (z = 0), an ellipse
// for a tilted pen, with a density that falls from the axis to the cone's surface by "profile". Every
// PaintVector after a stroke's first point sprays one dab at the previous point, into the colour and, when
// depth is painted, into the impasto depth raster. A pixel lies at its integer position (no half-pixel
// offset); pixels on the cone's surface and the pixel straight below an apex on the canvas stay unpainted.
#pragma once

#include "engine/brush/classes/brush_base.h"
#include "engine/foundation/toolbox/pixel_bucket.h"
#include "engine/media/common/point3d.h"

struct contextinfo;
struct tileinfo;
class CPureAirbrush;

// What the tile procedure of one dab needs.
struct RenderDabContext {
  CPureAirbrush* brush = nullptr;
  CPoint3D apex;    // canvas pixels; z is the height above the canvas
  CVector3D axis;   // unit length, from the apex toward the canvas
  float spread = 0;   // half-angle of the cone, radians
  float opacity = 0;  // 0..1
};

class CPureAirbrush : public CBrush {
 public:
  // A new airbrush object of the brush type; the caller owns it.
  static CBrush* Create(CBrushType type, CBrushGlobals* globals);
  using CBrush::CBrush;

  void SetUp() override {}
  void SetUpStroke(picture* p, canvas* c, mask_entry* m) override;
  // The first point sprays nothing and reports nothing; every later call sprays one dab at the previous
  // state's point, aimed by the current state's tilt and bearing (mirrored in x and y with `mirror`).
  void PaintVector(BrushTrackingState* previous, BrushTrackingState* current, bool first, bool unused,
                   bool mirror) override;
  void EndStroke(CRect& dirty) override { dirty.Nullify(); }
  // The colour of the shared brush globals (not the colour of the dab last sprayed).
  CPixel GetColor() override;
  void SetColor(CPixel) override {}

  // Renders one dab at the apex and at each wrap-around copy of it into the stroke's picture; `dirty`
  // becomes the union of the unclipped dab rectangles (canvas pixels). `depth` paints the depth raster.
  void PictureRenderDab(picture* unused, CPoint3D& apex, CVector3D& axis, float spread, float opacity, CRect& dirty,
                        bool depth);
  // The dab's bounding rectangle: the ceilings of the ellipse's extent; empty when the cone does not cut
  // the canvas in an ellipse.
  void RenderDabRect(CPoint3D& apex, CVector3D& axis, float spread, float opacity, CRect& out);
  // The extent of the cone's section with z = 0, when that is a real ellipse (false otherwise). Single
  // precision except the square roots, which are taken in double precision.
  static bool ComputeConeIntersectionBounds(CPoint3D& apex, float cos_spread, CVector3D& axis, float& left,
                                            float& top, float& right, float& bottom);
  static void RenderDabTileProc(contextinfo* context, tileinfo* tile);

  // Bind the low-level target: a 32-bit tile (with `mask_byte`, dabs go into the top byte of its pixels)
  // or an 8-bit mask tile.
  void SetLowLevelContext(CPicture* target, bool mask_byte);
  void SetLowLevelContext(CMask8* target);
  // Paints the dab into the bound target, the apex in the target's coordinates. (ox, oy) take target
  // pixels to canvas pixels for the canvas mask read, made when `mask_canvas` is not null. `walked`
  // becomes the clipped rectangle visited (empty when none).
  void RenderDab(CPoint3D& apex, CVector3D& axis, float spread, float opacity, CRect& walked, SInt16 ox, SInt16 oy,
                 picture* mask_canvas, bool depth);

  CPixel color() const { return color_; }

 private:
  CPicture* low_picture_ = nullptr;
  bool mask_byte_ = false;
  CMask8* low_mask_ = nullptr;
  CPixel color_;
};
