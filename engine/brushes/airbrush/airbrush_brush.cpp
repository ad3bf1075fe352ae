/*
 * Sprays one dab per stroke step by testing pixels against a cone. PaintVector turns two pen
 * states into apex, axis, opacity and the colour in color_; PictureRenderDab repeats the dab at
 * its wrap-around copies and walks the tiles under each; RenderDabTileProc binds a tile and
 * RenderDab fills it. The cone's bounds are worked out twice, in canvas pixels to choose tiles and
 * in tile pixels to clip the loop. SetUpStroke has to come first, since the walk reads pic and
 * buffer.
 */
#include "engine/brushes/airbrush/airbrush_brush.h"

#include <algorithm>
#include <cmath>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/walk/tile_walk.h"
#include "engine/brushes/airbrush/nozzle_cone.h"
#include "engine/foundation/colour/double_to_fixed.h"
#include "engine/foundation/toolbox/fast_roots.h"
#include "engine/foundation/toolbox/rounding.h"
#include "engine/picture/model/picture_model.h"

namespace {

// The float bound kept inside the 16-bit range first, so that a huge ellipse clips instead of wrapping.
SInt16 ceiling16(float v) { return trueceiling(std::clamp(v, -32768.0f, 32767.0f)); }

// CRect takes top, left, bottom, right. Ceilings on both sides suit loops that stop before the far
// edge: an extent of 2.3 to 5.7 becomes 3 to 6, so pixels 3, 4 and 5 are visited.
CRect bounds_rect(float left, float top, float right, float bottom) {
  return CRect(ceiling16(top), ceiling16(left), ceiling16(bottom), ceiling16(right));
}

}  // namespace

CBrush* CPureAirbrush::Create(CBrushType type, CBrushGlobals* globals) { return new CPureAirbrush(type, globals); }

void CPureAirbrush::SetUpStroke(picture* p, canvas* c, mask_entry* m) {
  pic = p;
  buffer = c;
  mask = m;
}

CPixel CPureAirbrush::GetColor() { return globals != nullptr ? globals->color : CPixel{}; }

void CPureAirbrush::PaintVector(BrushTrackingState* previous, BrushTrackingState* current, bool first, bool,
                                bool mirror) {
  CStrokeData s0, s1;
  ConvertTrackingState(previous, &s0);
  ConvertTrackingState(current, &s1);
  CRect dirty;
  dirty.Nullify();
  if (first) return;

  const BrushDefinition& d = engine_bdef();
  CVector3D axis = nozzle_axis(s1, mirror);
  CPoint3D apex(s0.x, s0.y, d.radius);
  // Pressure moves the apex between a fraction of the radius and the full radius; with the angle
  // fixed, a lower nozzle gives a smaller dab. Radius 20, minimum fraction 0.25 and pressure 0.5
  // give 20 x (0.25 + 0.75 x 0.5) = 12.5.
  if (d.radius_animator == kAnimatorPressure) {
    const float p = (d.behavior_flags & kBehaviorSizeInvert) != 0 ? 1.0f - s0.pressure : s0.pressure;
    apex.z = d.radius * (d.min_radius_fraction + (1.0f - d.min_radius_fraction) * p);
  }
  float opacity = d.opacity;
  if (d.opacity_animator == kAnimatorPressure) opacity *= s0.pressure;
  color_.Put(nozzle_source_colour(apex.x, apex.y));

  // Each pass clears `dirty` and gathers it again; both take the same apex, axis and spread, so
  // the depth pass ends with the rectangle the colour pass had.
  if (cbrush_do_color) PictureRenderDab(pic, apex, axis, d.spread, opacity, dirty, false);
  if (cbrush_do_depth) PictureRenderDab(pic, apex, axis, d.spread, opacity, dirty, true);
  Update(dirty, false);
}

void CPureAirbrush::PictureRenderDab(picture*, CPoint3D& apex, CVector3D& axis, float spread, float opacity,
                                     CRect& dirty, bool depth) {
  dirty.Nullify();
  short alias = 0;
  // A copy, because the wrap-around loop moves the point and the caller needs its apex unchanged
  // for the depth pass.
  CPoint3D at = apex;
  do {
    CRect r;
    RenderDabRect(at, axis, spread, opacity, r);
    if (nozzle_rect_has_area(r)) {
      dirty.Add(r);
      RenderDabContext context{this, at, axis, spread, opacity};
      nozzle_walk(*this, nozzle_selector(*this, depth, false), r, &context, depth, RenderDabTileProc);
    }
  } while (NextWrapAroundAlias(alias, at.x, at.y, buffer));
}

void CPureAirbrush::RenderDabRect(CPoint3D& apex, CVector3D& axis, float spread, float, CRect& out) {
  float left, top, right, bottom;
  if (!ComputeConeIntersectionBounds(apex, std::cos(spread), axis, left, top, right, bottom)) {
    out.Nullify();
    return;
  }
  out = bounds_rect(left, top, right, bottom);
}

bool CPureAirbrush::ComputeConeIntersectionBounds(CPoint3D& P, float c, CVector3D& V, float& left, float& top,
                                                  float& right, float& bottom) {
  // A canvas point Q is on the cone when ((Q - P) . V)^2 = c^2 |Q - P|^2. Written out with z = 0
  // this is A x^2 + B x y + C y^2 + D x + E y + F = 0. For an upright axis, P = (0, 0, 10) and a
  // 45 degree spread, A = C = -0.5, F = 50 and disc = -1, and both extents come out as -10 to 10.
  const float a = P.Dot(V);
  const float b = c * c;
  const float A = V.x * V.x - b;
  const float C = V.y * V.y - b;
  const float B = 2.0f * V.x * V.y;
  const float D = 2.0f * (b * P.x - a * V.x);
  const float E = 2.0f * (b * P.y - a * V.y);
  const float F = a * a - b * P.Dot(P);
  const float disc = B * B - 4.0f * A * C;
  if (disc >= 0.0f) return false;  // a parabola or hyperbola: no ellipse
  const float k = 1.0f / (2.0f * disc);
  // The extremes of one coordinate: the roots of disc u^2 + q u + r = 0.
  auto extent = [&](float q, float r, float& low, float& high) {
    const float delta = q * q - 4.0f * disc * r;
    // Zero means an ellipse shrunk to a point, as when the apex lies on the canvas.
    if (delta <= 0.0f) return false;
    const float root = static_cast<float>(std::sqrt(static_cast<double>(delta)));
    const float r1 = (root - q) * k, r2 = (-q - root) * k;
    if (r1 < r2) {
      low = r1;
      high = r2;
    } else {
      low = r2;
      high = r1;
    }
    return true;
  };
  // Read as a quadratic in x, the conic has a double root where a horizontal line just touches the
  // ellipse; setting that discriminant to zero gives the equation for y. The next call swaps x and
  // y.
  if (!extent(2.0f * B * D - 4.0f * A * E, D * D - 4.0f * A * F, top, bottom)) return false;
  if (!extent(2.0f * B * E - 4.0f * C * D, E * E - 4.0f * C * F, left, right)) return false;
  return true;
}

void CPureAirbrush::RenderDabTileProc(contextinfo* context, tileinfo* tile) {
  auto* dab = static_cast<RenderDabContext*>(context->data);
  CPureAirbrush* brush = dab->brush;
  NozzleTile bound;
  nozzle_bind_tile(*brush, context, tile, dab->apex.x, dab->apex.y, false, bound);
  if (bound.kind == NozzleTile::kPixels) brush->SetLowLevelContext(&bound.pixels, bound.mask_byte);
  else if (bound.kind == NozzleTile::kMask) brush->SetLowLevelContext(&bound.mask);
  else return;
  CPoint3D apex(bound.x, bound.y, dab->apex.z);
  CRect walked;
  brush->RenderDab(apex, dab->axis, dab->spread, dab->opacity, walked, bound.ox, bound.oy, bound.mask_canvas,
                   context->flag);
  // The target lives in `bound`, on this call's stack, so the pointers are dropped before it goes.
  brush->low_picture_ = nullptr;
  brush->low_mask_ = nullptr;
}

// Setting one target clears the other: RenderDab takes its bounds from low_picture_ first but
// writes to low_mask_ first, so both at once would clip to one raster and write into the other.
void CPureAirbrush::SetLowLevelContext(CPicture* target, bool mask_byte) {
  low_picture_ = target;
  mask_byte_ = mask_byte;
  low_mask_ = nullptr;
}

void CPureAirbrush::SetLowLevelContext(CMask8* target) {
  low_picture_ = nullptr;
  mask_byte_ = false;
  low_mask_ = target;
}

void CPureAirbrush::RenderDab(CPoint3D& apex, CVector3D& axis, float spread, float opacity, CRect& walked, SInt16 ox,
                              SInt16 oy, picture* mask_canvas, bool depth) {
  walked = CRect(0, 0, 0, 0);
  const float cs = std::cos(spread), sn = std::sin(spread);
  // A cone without an opening (spread 0, or not a number) reaches no pixel.
  if (!(1.0f - cs > 0.0f)) return;
  // Stretches the cosine so that t is 0 on the cone's surface and 1 on the axis: with a 60 degree
  // spread cs = 0.5 and k = 2, so a pixel at cosine 0.8 gets t = 0.6.
  const float k = 1.0f / (1.0f - cs);
  float left, top, right, bottom;
  if (!ComputeConeIntersectionBounds(apex, cs, axis, left, top, right, bottom)) return;
  CRect r = bounds_rect(left, top, right, bottom);
  const TKdPixelBucket* target = low_picture_ != nullptr ? &low_picture_->bucket
                                 : low_mask_ != nullptr  ? &low_mask_->bucket
                                                         : nullptr;
  if (target == nullptr) return;
  const CRect bounds(0, 0, target->Height(), target->Width());
  if (r.Outside(bounds)) return;
  r.Intersect(bounds);
  if (!nozzle_rect_has_area(r)) return;

  CVector3D U, W;
  nozzle_frame(axis, sn, U, W);
  const BrushDefinition& d = engine_bdef();
  CPixel colour = color_;
  for (SInt32 y = r.top; y < r.bottom; ++y) {
    for (SInt32 x = r.left; x < r.right; ++x) {
      const CVector3D v(static_cast<float>(x) - apex.x, static_cast<float>(y) - apex.y, -apex.z);
      const float n = v.Dot(v);
      if (n <= 0.0f) continue;
      const float recip = fsqrtrecip(n, 0.5f, 3.0f);
      const float cos_a = v.Dot(axis) * recip;
      if (cos_a <= cs) continue;
      switch (d.brush_source) {
        case kSourceGradient:
          colour = GradientLookup(v.Dot(U) * recip + 0.5f);
          break;
        case kSourceGradientRepeat:
          colour = GradientLookup(v.Dot(W) * recip + 0.5f);
          break;
        case kSourcePattern:
        case kSourcePatternWithMask:
          colour = PatternLookup(v.Dot(W) * recip + 0.5f, v.Dot(U) * recip + 0.5f);
          break;
        default:
          break;
      }
      const float t = (cos_a - cs) * k;
      float f = nozzle_profile(d.profile, t) * opacity;
      // The pattern's top byte acts as transparency: 0 keeps the full amount, 51 leaves 204 / 255
      // = 0.8 of it and 255 paints nothing.
      if (d.brush_source == kSourcePatternWithMask) f *= static_cast<float>(255 - (colour.Get() >> 24)) * (1.0f / 255.0f);
      SInt32 a = DoubleToFixed(f);
      a = nozzle_mask_amount(a, mask_canvas, x + ox, y + oy);
      if (low_mask_ != nullptr) {
        UInt8& m = low_mask_->RowPointer(static_cast<SInt16>(y))[x];
        m = NewBrushMaskMix(static_cast<UInt8>(colour.Get() & 0xFF), m, a);
      } else {
        UInt32& pixel = low_picture_->RowPointer(static_cast<SInt16>(y))[x];
        if (mask_byte_) {
          const UInt8 m = NewBrushMaskMix(static_cast<UInt8>(colour.Get() & 0xFF), static_cast<UInt8>(pixel >> 24), a);
          pixel = (pixel & 0x00FFFFFFu) | static_cast<UInt32>(m) << 24;
        } else {
          pixel = NewBrushMix(colour.Get(), pixel, a, depth);
        }
      }
    }
  }
  walked = r;
}
