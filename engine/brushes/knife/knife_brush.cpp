/*
 * Builds a set of bristles and lays their tips in a straight, evenly spaced row. DoSetUp takes the
 * point count from the brush definition, fills each record with random variation and ends by
 * calling ComputeBristles without a state, which lays the row from the origin. Given a current
 * state, ComputeBristles lays the row again from that position, turned by the angle animator. It
 * reads the spacing afresh from the definition but keeps the count DoSetUp allocated, so a changed
 * radius needs DoSetUp again.
 */
#include "engine/brushes/knife/knife_brush.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/stroke/wells.h"
#include "engine/brushes/bristle/bristle_step_helpers.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/toolbox/sm_memory.h"

using namespace bristle_step;

namespace {

// The blade's point spacing and count: "feature-size" (0 taken as 0.1) apart, widened when 2 x radius
// would need more than the most points; a radius that gives no whole point (or is not a number) gives
// one point.
struct Blade {
  float spacing;
  SInt32 count;
};

Blade blade() {
  const BrushDefinition& d = engine_bdef();
  const float length = d.radius + d.radius;
  const float spacing = d.feature_size == 0.0f ? 0.1f : d.feature_size;
  const float n = length / spacing;
  // Tested as a float before the cast below, so a huge quotient is never converted to SInt32.
  // Radius 1000 at spacing 0.1 asks for 20,000 points and gets 10,000 spaced 0.2.
  if (n > kKnifeMaxBristles) return {length / kKnifeMaxBristles, kKnifeMaxBristles};
  return {spacing, n >= 1.0f ? static_cast<SInt32>(n) : 1};
}

}  // namespace

CBrush* CKnifeBrush::Create(CBrushType type, CBrushGlobals* globals) {
  return MakeInitialised<CKnifeBrush>(type, globals);
}

bool CKnifeBrush::Init() {
  set_.Init();
  return true;
}

void CKnifeBrush::DoSetUp() {
  const BrushDefinition& d = engine_bdef();
  CRandom* random = globals != nullptr ? globals->random : nullptr;
  const SInt32 saved_seed = seed;
  const bool saved_going = random_going;
  const SInt32 saved_crandom = random != nullptr ? random->GetSeed() : 0;

  hair_spacing_ = blade().spacing;
  AllocateHairs(blade().count);
  if (set_.bristles != nullptr) {
    const UInt32 fore = foreground();
    for (SInt32 i = 0; i < set_.count; ++i) {
      TBristlePoint& b = set_.bristles[i];
      b = TBristlePoint{};
      // Without a CRandom the draw is 0.5, which makes the amount 0.75.
      const float draw = random != nullptr ? random->URandom() : 0.5f;
      b.amount = std::max(0.0f, 1.0f - 0.5f * draw);
      b.base_color = GetRandomColor(fore);
      b.color = b.base_color;
      // At a random volume of 0.3, a urand of 0.5 gives 0.7 + 0.15 = 0.85; at 0 the factor is 1.
      b.volume = static_cast<float>((1.0 - d.bristle_random_volume) + d.bristle_random_volume * urand());
      b.width = static_cast<float>(
          std::max((1.0 - d.bristle_random_size) + d.bristle_random_size * urand(), static_cast<double>(0.1f)));
      b.depth.Put(0x8000);
      b.contact = 1.0f;
    }
  }
  seed = saved_seed;
  random_going = saved_going;
  if (random != nullptr) random->SetSeed(saved_crandom);
  ComputeBristles(nullptr, nullptr, false);
}

void CKnifeBrush::ComputeBristles(BrushTrackingState* prev, BrushTrackingState* cur, bool) {
  if (set_.bristles == nullptr) return;
  const BrushDefinition& d = engine_bdef();
  CStrokeData before, now;
  ConvertTrackingState(prev, &before);
  const bool placed = cur != nullptr && cur->point != nullptr;
  if (placed) ConvertTrackingState(cur, &now);

  float a = 0.0f;
  if (placed && d.angle_animator != kAnimatorNone) {
    a = static_cast<float>(fraction(d.angle_animator, 0x800, d.direction_angle, cur, 3) * 2.0 * std::numbers::pi);
    if (d.angle_animator == kAnimatorRotation) a = static_cast<float>(a - std::numbers::pi / 2.0);
  }
  // The offsets subtract spacing x (c, s), and s is negated: a quarter turn runs the row toward
  // greater y.
  const float c = std::cos(a), s = -std::sin(a);
  const float spacing = blade().spacing;
  const bool deformable = use_deformable_brush();
  float ox = 0.0f, oy = 0.0f;
  for (SInt32 i = 0; i < set_.count; ++i) {
    TBristlePoint& b = set_.bristles[i];
    b.x1 = placed ? now.x + ox : ox;
    b.y1 = placed ? now.y + oy : oy;
    // Stepped after the tip is placed, so point 0 sits on the pen: x 100, spacing 0.5 and angle 0
    // give 100, 99.5, 99.
    ox -= spacing * c;
    oy -= spacing * s;
    if (deformable) {
      b.dx = b.x1;
      b.dy = b.y1;
    }
  }
}
