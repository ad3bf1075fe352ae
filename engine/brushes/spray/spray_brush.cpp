/*
 * Makes a bristle brush spray by choosing where each bristle's tip lands, and leaves the painting
 * to the base class. ComputeBristles reads the current tracking state and the global brush
 * definition, then sets the end point x1, y1 of every bristle in set_. PaintFirstPoint adjusts
 * colour and amount in the same set before the base class starts the stroke. Without allocated
 * bristles the first does nothing and the second only calls the base.
 */
#include "engine/brushes/spray/spray_brush.h"

#include <cmath>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brushes/bristle/bristle_step_helpers.h"
#include "engine/media/common/point3d.h"

using namespace bristle_step;

CBrush* CSprayBrush::Create(CBrushType type, CBrushGlobals* globals) {
  return MakeInitialised<CSprayBrush>(type, globals);
}

void CSprayBrush::ComputeBristles(BrushTrackingState* prev, BrushTrackingState* cur, bool modifier) {
  if (cur == nullptr || cur->point == nullptr || set_.bristles == nullptr) return;
  const BrushDefinition& d = engine_bdef();
  CStrokeData before, now;
  ConvertTrackingState(prev, &before);
  ConvertTrackingState(cur, &now);

  float tilt = now.tilt;
  if (tilt >= 0.7853982f) tilt = kSprayTiltLimit;
  const float bearing = now.bearing;
  // The pen's axis, pointing down into the canvas.
  CVector3D axis(-std::cos(bearing) * std::sin(tilt), std::sin(bearing) * std::sin(tilt), -std::cos(tilt));
  // Flipping x and y but not z turns the throw half a turn while the axis still points down.
  if (modifier) {
    axis.x = -axis.x;
    axis.y = -axis.y;
  }
  const double spread = d.spread;
  const float t = static_cast<float>(std::sin(spread) / std::cos(spread));
  // At this height an upright ray with offset 1 lands one scaled radius away: radius 20 and a
  // spread of 30 degrees give 34.6, and 34.6 x 0.577 = 20.
  const float h = (1.0f / t) * d.radius * size_factor(cur);

  auto keep_tip = [](TBristlePoint& b) {
    b.x1 = b.x0;
    b.y1 = b.y0;
  };
  if (!(t > 0.0f) || !std::isfinite(t) || !std::isfinite(h)) {
    for (SInt32 i = 0; i < set_.count; ++i) keep_tip(set_.bristles[i]);
    return;
  }

  // The cross product is zero for an upright pen and cannot be unitized, so the canvas axes stand
  // in.
  CVector3D u = CVector3D(0.0f, 0.0f, 1.0f).Cross(axis), v;
  if (u.x != 0.0f || u.y != 0.0f || u.z != 0.0f) {
    u.Unitize();
    v = axis.Cross(u);
    u *= t;
    v *= t;
  } else {
    u = CVector3D(t, 0.0f, 0.0f);
    v = CVector3D(0.0f, t, 0.0f);
  }
  for (SInt32 i = 0; i < set_.count; ++i) {
    TBristlePoint& b = set_.bristles[i];
    const CVector3D ray = axis + u * b.dx + v * b.dy;
    // With a tilt of 45 degrees, t x dy = 1 already makes the ray level.
    if (!(ray.z < 0.0f)) {
      keep_tip(b);
      continue;
    }
    const float s = -h / ray.z;
    const float x = now.x + ray.x * s, y = now.y + ray.y * s;
    if (!std::isfinite(x) || !std::isfinite(y)) {
      keep_tip(b);
      continue;
    }
    b.x1 = x;
    b.y1 = y;
  }
}

void CSprayBrush::PaintFirstPoint(BrushTrackingState* prev, BrushTrackingState* cur) {
  // The start colours are taken for every bristle before the bristle brush starts their wells from them;
  // the host's colour source reads nothing that the wells change.
  if (set_.bristles != nullptr && !IsLiquidInkBristleBrush()) {
    for (SInt32 i = 0; i < set_.count; ++i) {
      TBristlePoint& b = set_.bristles[i];
      UInt32 c = 0;
      // Without a host colour the bristle keeps its own colour and amount.
      if (!external_start_colour(b.nx, b.ny, c)) continue;
      b.base_color = pixel_of(c & 0x00FFFFFFu);
      b.amount *= static_cast<float>(c >> 24) / 255.0f;
    }
  }
  CBristleBrush::PaintFirstPoint(prev, cur);
}
