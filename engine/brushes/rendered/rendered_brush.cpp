#include "engine/brushes/rendered/rendered_brush.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/pixels/pixel_readers.h"

namespace {

float fraction(SInt8 source, UInt32 invert_bit, float weight, BrushTrackingState* state, SInt32 controller) {
  const BrushDefinition& d = engine_bdef();
  return static_cast<float>(get_animation_fraction(source, (d.behavior_flags & invert_bit) != 0, weight, 0, state,
                                                   controller)) *
         1.52587890625e-05f;
}

UInt32 foreground() {
  return glbTinvolo.fore_rgb_color != nullptr ? *glbTinvolo.fore_rgb_color : engine_bdef().foreground_color;
}

CPoint2D position(BrushTrackingState* state) {
  return {static_cast<float>(state->point->x) * 1.52587890625e-05f,
          static_cast<float>(state->point->y) * 1.52587890625e-05f};
}

picture* clone_source_picture() { return glbTinvolo.clone_source != nullptr ? *glbTinvolo.clone_source : nullptr; }

// The 16.16 point of the clone source under the 16.16 point (x, y) of the drawing picture.
void map_to_clone(picture* drawing, canvas* buffer, SInt32 x, SInt32 y, SInt32 (&mapped)[2]) {
  if (drawing != nullptr && drawing != static_cast<picture*>(buffer)) {
    x += drawing->offset_h * 65536;
    y += drawing->offset_v * 65536;
  }
  SInt32 at[2] = {x, y};
  mapped[0] = x, mapped[1] = y;
  map_clone_fixed(at, mapped);
}

// The clone source under the 16.16 point of the drawing picture, read as the bristle brushes read it.
UInt32 clone_pickup(picture* drawing, canvas* buffer, SInt32 x, SInt32 y) {
  picture* source = clone_source_picture();
  SInt32 mapped[2];
  map_to_clone(drawing, buffer, x, y, mapped);
  if (auto* cv = dynamic_cast<canvas*>(source); cv != nullptr && glbFunc.pb_get_tmap_composited != nullptr)
    return glbFunc.pb_get_tmap_composited(cv, mapped[0], mapped[1]);
  return glbFunc.pb_get_tmap != nullptr ? glbFunc.pb_get_tmap(source, mapped[0], mapped[1]) : 0;
}

// The reads of the next step, at its point guessed as far on from the 16.16 point (x, y) as that lies from
// the last point: the drawing picture's pixels under it and, with `pickup`, the clone source's (as
// clone_pickup maps the point), with a few rows above and below for a bending stroke. Each step's reads
// find their pixels at a new place, out of the cache: asked for a step ahead, they arrive while it draws.
void prefetch_next_reads(picture* drawing, canvas* buffer, bool pickup, SInt32 x, SInt32 y, SInt32 last_x,
                         SInt32 last_y) {
  constexpr SInt32 kNearRows = 4;
  const auto fits = [](SInt64 v) { return v >= INT32_MIN && v <= INT32_MAX; };
  SInt64 next_x = 2 * SInt64{x} - last_x, next_y = 2 * SInt64{y} - last_y;
  if (drawing == nullptr || !fits(next_x) || !fits(next_y)) return;
  pb_prefetch_tmap_neighborhood(drawing, static_cast<SInt32>(next_x), static_cast<SInt32>(next_y), kNearRows);
  picture* source = clone_source_picture();
  if (!pickup || source == nullptr) return;
  if (drawing != static_cast<picture*>(buffer)) {
    next_x += SInt64{drawing->offset_h} * 65536;
    next_y += SInt64{drawing->offset_v} * 65536;
    if (!fits(next_x) || !fits(next_y)) return;
  }
  const SInt32 at[2] = {static_cast<SInt32>(next_x), static_cast<SInt32>(next_y)};
  SInt32 mapped[2] = {at[0], at[1]};
  map_clone_fixed(at, mapped);
  pb_prefetch_tmap_neighborhood(source, mapped[0], mapped[1], kNearRows);
}

// How far the photograph across a cloning ribbon may lie from the ribbon's paint, in any channel, before
// the ribbon stops short of it, and the most reads on each side.
constexpr int kContourLevel = 48;
constexpr int kContourReads = 8;

int channel_distance(UInt32 a, UInt32 b) {
  int worst = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    worst = std::max(worst, d < 0 ? -d : d);
  }
  return worst;
}

}  // namespace

float contour_half_width(picture* drawing, canvas* buffer, CPoint2D from, CPoint2D to, float half_width,
                         UInt32 paint) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0.0f) || !(half_width > 1.0f) || clone_source_picture() == nullptr) return half_width;
  // The unit normal of the segment, and reads at even distances out to the half width on both sides.
  const float nx = -dy / length, ny = dx / length;
  const float step = half_width / kContourReads;
  // A contour is found to a pixel: the photograph is read at the nearest pixel, not interpolated as the
  // pickup reads it, which costs several times as much.
  auto* source = dynamic_cast<canvas*>(clone_source_picture());
  const std::optional<CompositedPixelReader> nearest =
      source != nullptr ? std::optional<CompositedPixelReader>(std::in_place, source) : std::nullopt;
  const auto pixel = [](SInt32 v) {
    return static_cast<SInt16>(std::clamp<SInt64>((SInt64{v} + 0x8000) >> 16, INT16_MIN, INT16_MAX));
  };
  const auto crosses = [&](float d) {
    for (const float side : {1.0f, -1.0f}) {
      const SInt32 x = static_cast<SInt32>((to.x + side * d * nx) * 65536.0f);
      const SInt32 y = static_cast<SInt32>((to.y + side * d * ny) * 65536.0f);
      UInt32 under = 0;
      if (nearest) {
        SInt32 mapped[2];
        map_to_clone(drawing, buffer, x, y, mapped);
        under = (*nearest)(pixel(mapped[0]), pixel(mapped[1]));
      } else {
        under = clone_pickup(drawing, buffer, x, y);
      }
      if (channel_distance(under, paint) > kContourLevel) return true;
    }
    return false;
  };
  for (int i = 1; i <= kContourReads; ++i) {
    const float d = step * static_cast<float>(i);
    if (!crosses(d)) continue;
    // The contour lies between the last clear read and this one: halved down to a pixel.
    float clear = d - step, met = d;
    while (met - clear > 1.0f) {
      const float middle = 0.5f * (clear + met);
      (crosses(middle) ? met : clear) = middle;
    }
    return std::max(1.0f, clear);
  }
  return half_width;
}

CBrush* CRenderedBrush::Create(CBrushType type, CBrushGlobals* globals) { return new CRenderedBrush(type, globals); }

CRenderedBrush::CRenderedBrush(CBrushType type, CBrushGlobals* globals) : CBitmapBrush(type, globals) {}

CRenderedBrush::~CRenderedBrush() { delete stroke_; }

void CRenderedBrush::DoSetUp() {
  base_color_ = GetRandomColor(foreground());
  current_color_ = base_color_;
}

void CRenderedBrush::SetUpStroke(picture* p, canvas* c, mask_entry* m) {
  const CPixel colour = GetRandomColor(foreground());
  pic = p;
  buffer = c;
  mask = m;
  current_color_ = base_color_ = colour;
  delete stroke_;  // a stroke that never ended
  stroke_ = CMappedStroke::Create(p, c, m, colour);
  changed_.Nullify();
  const BrushDefinition& d = engine_bdef();
  set_brush_state_opacity(static_cast<SInt32>(d.opacity * 65536.0 + 0.5));
  set_brush_state_grain(static_cast<SInt32>(d.grain * 65536.0 + 0.5));
}

float CRenderedBrush::HalfWidth(BrushTrackingState* state) const {
  const BrushDefinition& d = engine_bdef();
  const float f = fraction(d.radius_animator, 0x8, d.direction_size, state, 2);
  return d.radius * (d.min_radius_fraction + (1.0f - d.min_radius_fraction) * f);
}

void CRenderedBrush::PaintFirstPoint(BrushTrackingState*, BrushTrackingState* cur) {
  if (cur == nullptr || cur->point == nullptr) return;
  well_color_ = CPixel{WellStrokeInitialize(cur->point, base_color_.Get(), engine_bdef().clone_sample != 0, false)};
  current_color_ = well_color_;
  previous_half_width_ = HalfWidth(cur);
}

void CRenderedBrush::PaintNextPoint(BrushTrackingState* prev, BrushTrackingState* cur, bool, CRect& changed) {
  if (stroke_ == nullptr || prev == nullptr || cur == nullptr || prev->point == nullptr || cur->point == nullptr)
    return;
  const BrushDefinition& d = engine_bdef();
  float w1 = HalfWidth(cur);
  const CPoint2D p0 = position(prev), p1 = position(cur);
  const float o0 = d.opacity * fraction(d.opacity_animator, 0x100, d.direction_opacity, prev, 7);
  const float o1 = d.opacity * fraction(d.opacity_animator, 0x100, d.direction_opacity, cur, 7);

  const CPixel c0 = current_color_;
  const SInt32 x = cur->point->x, y = cur->point->y;
  const UInt32 under = glbFunc.pb_get_tmap != nullptr ? glbFunc.pb_get_tmap(pic, x, y) : 0;
  const bool picks_up = d.clone_sample != 0 && clone_source_picture() != nullptr;
  const UInt32 pickup = picks_up ? clone_pickup(pic, buffer, x, y) : base_color_.Get();
  prefetch_next_reads(pic, buffer, picks_up, x, y, prev->point->x, prev->point->y);
  // Nor does it carry its paint on across a contour that its path crosses: there it takes up the
  // photograph's colour afresh.
  if (picks_up && channel_distance(pickup, well_color_.Get()) > kContourLevel) well_color_ = CPixel{pickup};
  current_color_ = CPixel{WellPreprocess(pickup, well_color_.Get(), d.resat, cur)};
  const CPixel c1 = current_color_;
  // A cloning ribbon one colour wide would lay its paint across the photograph's contours beside its path:
  // it narrows to stop short of them.
  // Both ends are read across this segment: a turn brings the contour that the last segment ran beside
  // under this one's start.
  float w0 = previous_half_width_;
  if (picks_up) {
    w0 = contour_half_width(pic, buffer, p1, p0, w0, c0.Get());
    w1 = contour_half_width(pic, buffer, p0, p1, w1, c1.Get());
  }

  CRect drawn;
  drawn.Nullify();
  if (cbrush_do_color && cbrush_do_depth) {
    TMappedStrokeState saved;
    stroke_->SaveState(saved);
    CRect r;
    stroke_->RenderLine(p0, p1, w0, w1, o0, o1, c0, c1, r, false);
    drawn.Add(r);
    stroke_->RestoreState(saved);
    stroke_->RenderLine(p0, p1, w0, w1, o0, o1, c0, c1, r, true);
    drawn.Add(r);
  } else if (cbrush_do_color || cbrush_do_depth) {
    stroke_->RenderLine(p0, p1, w0, w1, o0, o1, c0, c1, drawn, cbrush_do_depth != 0);
  }

  // Over bare paper the well keeps its own paint.
  const UInt32 canvas_paint = bare_paper(pic, under) ? current_color_.Get() : under;
  well_color_ = CPixel{WellPostprocess(current_color_.Get(), canvas_paint, cur)};
  changed.Add(drawn);
  changed_.Add(drawn);
  previous_half_width_ = w1;
}

void CRenderedBrush::EndStroke(CRect& changed) {
  changed.Nullify();
  if (stroke_ != nullptr) {
    CRect r;
    if (cbrush_do_color && cbrush_do_depth) {
      TMappedStrokeState saved;
      stroke_->SaveState(saved);
      stroke_->RenderLineEnd(r, false);
      changed.Add(r);
      stroke_->RestoreState(saved);
      stroke_->RenderLineEnd(r, true);
      changed.Add(r);
    } else if (cbrush_do_color || cbrush_do_depth) {
      stroke_->RenderLineEnd(r, cbrush_do_depth != 0);
      changed.Add(r);
    }
    delete stroke_;
    stroke_ = nullptr;
  }
  CBitmapBrush::EndStroke(changed);
}

CPixel CRenderedBrush::GetColor() { return globals != nullptr ? globals->color : CPixel{}; }
