/*
 * Sprays droplets along each stroke segment, thrown at random inside a cone standing over the pen.
 * PaintVector skips the first point, has RenderAirbrushLine space the droplets and interpolate
 * opacity and nozzle height, and passes the merged area to Update. Droplet finds where one lands,
 * picks its colour and draws it according to the brush type. SetUpStroke must come first: it
 * stores the picture and, for streaks, builds the line that calls GradientProc, which reads the
 * streak_ data Droplet has filled in.
 */
#include "engine/brushes/spatter/spatter_brush.h"

#include <algorithm>
#include <cmath>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brushes/airbrush/nozzle_cone.h"
#include "engine/brushes/lines/anti_aliased_line.h"
#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/toolbox/rounding.h"
#include "engine/media/liquid_ink/liquid_ink_layer.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/raster/colour_mixing.h"

namespace {

constexpr CBrushType kTypeParticle = 2;
constexpr CBrushType kTypePixel = 3;
constexpr CBrushType kTypeStreak = 8;
constexpr CBrushType kTypeLiquidInk = 13;
constexpr CBrushType kTypeWaterColour = 18;

// Draws per droplet before it is given up: a direction pointing down (or a jitter offset) is found within
// a few draws unless the pen is tilted past the horizon.
constexpr int kMaxDraws = 64;

// An animator's fraction (16.16) of the named state.
Fixed raw_fraction(SInt8 animator, UInt32 invert_bit, float direction, BrushTrackingState* state, SInt32 controller) {
  return get_animation_fraction(animator, (engine_bdef().behavior_flags & invert_bit) != 0, direction, 0, state,
                                controller);
}

float fraction(SInt8 animator, UInt32 invert_bit, float direction, BrushTrackingState* state, SInt32 controller) {
  return static_cast<float>(raw_fraction(animator, invert_bit, direction, state, controller)) / 65536.0f;
}

// The nozzle height over the pen for the state: the height at which the cone covers a disc of "radius"
// scaled by the size animator.
float nozzle_height(float cot, BrushTrackingState* state) {
  // With a spread of 45 degrees (cot 1), radius 20, minimum fraction 0.25 and g 0.5 the height is
  // 20 x 0.625 = 12.5. A narrower cone has a larger cot and so stands higher.
  const BrushDefinition& d = engine_bdef();
  const float g = fraction(d.radius_animator, kBehaviorSizeInvert, d.direction_size, state, kControllerSize);
  return cot * d.radius * (d.min_radius_fraction + (1.0f - d.min_radius_fraction) * g);
}

float feature_size() {
  const float f = engine_bdef().feature_size;
  return f == 0.0f ? 0.1f : f;
}

void add_area(CRect& to, const CRect& r) {
  if (nozzle_rect_has_area(r)) to.Add(r);
}

}  // namespace

// What one segment's droplets share.
struct CSpatterBrush::Segment {
  CVector3D axis, U, W;
  float jitter = 0;
  float radius = 0;
};

CBrush* CSpatterBrush::Create(CBrushType type, CBrushGlobals* globals) { return new CSpatterBrush(type, globals); }

CSpatterBrush::~CSpatterBrush() {
  delete line_;
  line_ = nullptr;
}

void CSpatterBrush::SetUpStroke(picture* p, canvas* c, mask_entry* m) {
  if (type == kTypeStreak) {
    // A line left from a stroke that did not reach EndStroke is replaced. The new one is given a
    // pointer to streak_, so it must not outlive the brush, which owns and deletes it.
    delete line_;
    line_ = new CAntiAliasedLine();
    line_->SetContext(p, c, m, CRect(0, 0, p != nullptr ? p->height : 0, p != nullptr ? p->width : 0));
    line_->SetProc(&streak_, GradientProc);
  }
  pic = p;
  buffer = c;
  mask = m;
  if (type == kTypeLiquidInk && p != nullptr && p->kind == kKindLiquidInk) ink_layer_ = p;
}

void CSpatterBrush::EndStroke(CRect& dirty) {
  delete line_;
  line_ = nullptr;
  // PaintVector has already reported each segment, so nothing is left to draw here and dirty comes
  // back empty.
  dirty.Nullify();
}

CPixel CSpatterBrush::GetColor() { return globals != nullptr ? globals->color : CPixel{}; }

void CSpatterBrush::PaintVector(BrushTrackingState* previous, BrushTrackingState* current, bool first, bool,
                                bool mirror) {
  CRect dirty;
  dirty.Nullify();
  if (!first) {
    CRect r;
    RenderAirbrushLine(previous, current, mirror, r, false);
    add_area(dirty, r);
  }
  Update(dirty, false);
}

void CSpatterBrush::RenderAirbrushLine(BrushTrackingState* previous, BrushTrackingState* current, bool mirror,
                                       CRect& result, bool depth) {
  const BrushDefinition& d = engine_bdef();
  CStrokeData p0, p1;
  ConvertTrackingState(previous, &p0);
  ConvertTrackingState(current, &p1);
  result.Nullify();

  Segment s;
  s.axis = nozzle_axis(p1, mirror);
  const float f = fraction(d.flow_animator, kBehaviorFlowInvert, d.direction_flow, previous, 5);
  const float count = d.flow * (d.min_flow + (1.0f - d.min_flow) * f);
  // Flow 8, minimum 0.25 and f 0.5 give 5 droplets and a step of 1/6: the nozzle stands at 0, 1/6
  // ... 4/6 of the way from the previous point, and not at the current point itself. A count of 0
  // gives step 1 and skips the loop.
  const SInt32 n = double2int(count);
  const float step = 1.0f / static_cast<float>(n + 1);
  const double spread = d.spread;
  const float tan_spread = static_cast<float>(std::sin(spread) / std::cos(spread));
  // No opening (spread 0) or a cone turned over (a right angle or more): nothing lands.
  if (!(tan_spread > 0.0f) || !std::isfinite(tan_spread)) return;

  const float dx = (p1.x - p0.x) * step, dy = (p1.y - p0.y) * step;
  const float o1 = d.opacity * fraction(d.opacity_animator, kBehaviorOpacityInvert, d.direction_opacity, current, 7);
  const float o0 = d.opacity * fraction(d.opacity_animator, kBehaviorOpacityInvert, d.direction_opacity, previous, 7);
  const float cot = 1.0f / tan_spread;
  float h1 = nozzle_height(cot, current);
  float h0 = nozzle_height(cot, previous);
  // Streaks are thrown from half the height, so they land half as far from the pen. Droplet then
  // draws the line on by the same distance, so that, jitter aside, it ends where the full height
  // would have put the landing point.
  if (type == kTypeStreak) {
    h1 *= 0.5f;
    h0 *= 0.5f;
  }
  s.jitter = d.jitter * fraction(d.jitter_animator, kBehaviorJitterInvert, d.direction_jitter, previous, 6);
  s.radius = d.radius;
  nozzle_frame(s.axis, tan_spread, s.U, s.W);

  const float opacity_step = (o1 - o0) * step, height_step = (h1 - h0) * step;
  float px = p0.x, py = p0.y, pz = h0, opacity = o0;
  for (SInt32 i = 0; i < n; ++i) {
    CRect r;
    if (Droplet(s, px, py, pz, opacity, previous, current, r, depth)) add_area(result, r);
    px += dx;
    py += dy;
    pz += height_step;
    opacity += opacity_step;
  }
}

bool CSpatterBrush::Droplet(const Segment& s, float px, float py, float pz, float opacity,
                            BrushTrackingState* previous, BrushTrackingState* current, CRect& result, bool depth) {
  const BrushDefinition& d = engine_bdef();
  CRandom* random = globals != nullptr ? globals->random : nullptr;
  if (random == nullptr) return false;
  result.Nullify();

  // A direction inside the cone (a point of the unit disc across the axis) that points at the canvas.
  float a = 0, b = 0;
  CVector3D dir;
  // Points outside the unit disc are redrawn, which keeps the draws even over the disc, and so are
  // directions pointing up. Both kinds of miss count toward kMaxDraws, after which the droplet is
  // dropped.
  for (int draws = 0;; ++draws) {
    if (draws == kMaxDraws) return false;
    a = 2.0f * random->URandom() - 1.0f;
    b = 2.0f * random->URandom() - 1.0f;
    if (!(a * a + b * b < 1.0f)) continue;
    dir = s.axis + s.U * a + s.W * b;
    if (dir.z > 0.0f) continue;
    break;
  }
  // rho is taken now because the jitter loop overwrites a and b. It is 0 on the axis and nears 1
  // at the rim, so a = 0.6, b = 0 hands the profile 0.4.
  const float rho = std::sqrt(a * a + b * b);
  const float weight = nozzle_profile(d.profile, 1.0f - rho);
  // The ray is followed down to height 0: from pz 10 with dir.z -0.8, k is 12.5, and dir.x 0.4
  // lands it 5 along x. A level direction (dir.z 0) passes the test above but makes X or Y
  // non-finite, and the check below drops the droplet.
  const float k = -pz / dir.z;
  float X = px + dir.x * k, Y = py + dir.y * k;
  if (s.jitter > 0.0f) {
    for (int draws = 0;; ++draws) {
      if (draws == kMaxDraws) return false;
      a = random->URandom() - 0.5f;
      b = random->URandom() - 0.5f;
      if (a * a + b * b < 0.25f) break;
    }
    X += s.radius * a * s.jitter;
    Y += s.radius * b * s.jitter;
  }
  if (!std::isfinite(X) || !std::isfinite(Y)) return false;

  CPixel colour;
  // a and b hold the last accepted draw, the jitter offset if there was one and else the cone
  // point, so the sampling point shifts by less than half a pixel on each axis.
  if (type == kTypeStreak) colour = GetRandomColor(nozzle_source_colour(X + a / 2.0f, Y + b / 2.0f));
  else colour = GetRandomColor(nozzle_source_colour(X, Y));
  if (type == kTypeStreak && d.bleed != 0.0f && pic != nullptr) {
    // The landing point can lie off the picture, so it is clamped to the edge pixels before the
    // canvas is read. picked stays in streak_ because GradientProc mixes it into gradient colours,
    // which replace the colour mixed here.
    const float sx = std::clamp(X, 0.0f, static_cast<float>(pic->width - 1));
    const float sy = std::clamp(Y, 0.0f, static_cast<float>(pic->height - 1));
    streak_.picked.Put(glbFunc.pb_get_tmap != nullptr
                           ? glbFunc.pb_get_tmap(pic, nozzle_fixed(sx + 0.5f), nozzle_fixed(sy + 0.5f))
                           : 0);
    colour = mix_float(colour, streak_.picked, d.bleed);
  }
  if (cbrush_do_depth && pBSR != nullptr) {
    const Fixed df = raw_fraction(d.depth_animator, kBehaviorDepthInvert, d.direction_depth, current, 12);
    // The product of two 16.16 numbers has 32 fraction bits; forming it in double and scaling by
    // 1/65536 returns to 16.16 without a 32-bit overflow on the way. A df of 0x8000 and a fixed
    // depth of 0x20000 give 0x10000, and 0x100 in depth_amount_8.
    const SInt32 q = toolbox_detail::TruncToInt32(static_cast<double>(df) * nozzle_fixed(d.depth) * (1.0 / 65536.0));
    pBSR->depth_amount = q;
    pBSR->depth_amount_8 = static_cast<SInt16>(q >> 8);
  }

  const float amount = opacity * weight;
  auto particle_radius = [&]() {
    if (d.feature_size_animator == kAnimatorNone) return feature_size();
    return feature_size() *
           fraction(d.feature_size_animator, kBehaviorFeatureSizeInvert, d.direction_feature, previous, 4);
  };
  CRect r;
  switch (type) {
    case kTypePixel:
      // With both flags set the droplet is drawn twice at the same point and amount, first with
      // the caller's depth flag, then with depth forced on.
      if (cbrush_do_color) {
        PictureRenderPixel(X, Y, colour, amount, r, depth);
        add_area(result, r);
      }
      if (cbrush_do_depth) {
        PictureRenderPixel(X, Y, colour, amount, r, true);
        add_area(result, r);
      }
      break;
    case kTypeParticle: {
      const float radius = particle_radius();
      if (cbrush_do_color) {
        PictureRenderParticle(X, Y, colour, radius, amount, 2, r, depth);
        add_area(result, r);
      }
      if (cbrush_do_depth) {
        PictureRenderParticle(X, Y, colour, radius, amount, 2, r, true);
        add_area(result, r);
      }
      break;
    }
    case kTypeWaterColour:
      PictureRenderParticle(X, Y, colour, particle_radius(), amount, 2, r, depth);
      add_area(result, r);
      break;
    case kTypeLiquidInk: {
      double scale = 1.0;
      if (d.feature_size_animator != kAnimatorNone)
        scale = raw_fraction(d.feature_size_animator, kBehaviorFeatureSizeInvert, d.direction_feature, previous, 4) *
                (1.0 / 65536.0);
      const float radius = static_cast<float>(feature_size() * scale);
      if (auto* ink = dynamic_cast<liquid_ink_layer*>(ink_layer_)) {
        Rect dirty{0, 0, 0, 0};
        ink->RenderLiquidInk(X, Y, radius, colour.Get(), amount, dirty);
        add_area(result, CRect(dirty.top, dirty.left, dirty.bottom, dirty.right));
      }
      break;
    }
    case kTypeStreak: {
      if (line_ == nullptr) break;
      // GradientProc reads these while the line is drawn, so they must be set before
      // PictureLineTo.
      streak_.colour = colour;
      streak_.amount = nozzle_fixed(amount);
      // The streak carries the flight on as far again as the droplet landed from below the nozzle.
      const float ax = X - px, by = Y - py;
      const CPixel black{};
      CPixel sampled = colour;
      line_->SetColor(&sampled);
      if (cbrush_do_color) {
        line_->PictureLineTo(X, Y, 0.0f, black, X + ax, Y + by, 0.0f, black, r, false, false, false);
        add_area(result, r);
      }
      if (cbrush_do_depth) {
        UInt32 D = 0x8000;
        line_->SetColor(&D);
        if (pBSR != nullptr && pBSR->depth_smoothing > 0) {
          line_->PictureLineTo(X, Y, 0.0f, black, X + ax, Y + by, 0.0f, black, r, true, true, false);
          add_area(result, r);
        }
        // From here streak_.colour holds D in place of the droplet's colour, and GradientProc
        // hands it out for the depth pass. The colour pass therefore has to come before.
        streak_.colour.Put(D);
        const CPixel height{D};
        line_->PictureLineTo(X, Y, 0.0f, height, X + ax, Y + by, 0.0f, height, r, false, true, false);
        add_area(result, r);
      }
      break;
    }
    default:
      break;
  }
  return true;
}

void CSpatterBrush::GradientProc(void* data, SInt32 position, CPixel& colour, SInt32& amount, bool depth) {
  auto* streak = static_cast<Streak*>(data);
  const BrushDefinition& d = engine_bdef();
  // With a source that is neither the plain colour nor the gradient, a colour pass leaves colour
  // as the line passed it in.
  if (depth || d.brush_source == kSourceColor) {
    colour = streak->colour;
  } else if (d.brush_source == kSourceGradient) {
    colour = GradientLookup(static_cast<float>(position) / 65536.0f);
    if (d.bleed > 0.0f) colour = mix_float(colour, streak->picked, d.bleed);
  }
  // A tent: 0 at both ends of the streak, the whole amount in its middle.
  const SInt32 t = position > 0x7FFF ? 0x20000 - 2 * position : 2 * position;
  // At position 0xC000, t is 0x20000 - 0x18000 = 0x8000, so an amount of 0x8000 comes out as
  // 0x4000. The product is formed in double because it can exceed 32 bits.
  amount = toolbox_detail::TruncToInt32(static_cast<double>(t) * streak->amount * (1.0 / 65536.0));
}
