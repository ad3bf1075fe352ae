// The stroke services of the brush classes: the float form of a tracking state and the paint well that
// carries one colour from dab to dab, read from the object's own picture, buffer and mask.
#include "engine/brush/classes/brush_base.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/foundation/colour/transparency_codec.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/raster/colour_mixing.h"
#include "engine/picture/selection/masks.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr SInt32 kResatController = 11;
constexpr SInt32 kBleedController = 10;

// An angle in radians less the view rotation, brought back into 0..2 pi (also for a view rotation of
// more than a turn). The float form never reaches 2 pi: a value just below it that rounds up to it is
// kept at the largest float below.
float wrap_angle(double radians) {
  // fmod keeps the sign of its input, so a negative angle lands between -2 pi and 0 and needs a
  // turn added: -pi/2 becomes 3 pi/2.
  radians = std::fmod(radians, kTwoPi);
  if (radians < 0) radians += kTwoPi;
  const float two_pi = static_cast<float>(kTwoPi);
  const float f = static_cast<float>(radians);
  return f < two_pi ? std::max(f, 0.0f) : std::nextafter(two_pi, 0.0f);
}

// Without the host function the origin counts as 0, so a layer's own pixels are then taken as
// canvas pixels.
SInt16 origin_x(picture* p) { return glbFunc.GetOrgX != nullptr ? glbFunc.GetOrgX(p) : 0; }
SInt16 origin_y(picture* p) { return glbFunc.GetOrgY != nullptr ? glbFunc.GetOrgY(p) : 0; }

// The clone source pixel at p: composited for a canvas source; 1 without a source or reader.
UInt32 clone_pixel(Point p) {
  picture* source = glbTinvolo.clone_source != nullptr ? *glbTinvolo.clone_source : nullptr;
  if (source == nullptr) return 1;
  // A source marked as a canvas that fails the cast falls through to the plain reader below.
  if (auto* composited = dynamic_cast<canvas*>(source); composited != nullptr && source->is_canvas) {
    return glbFunc.load_pixel_composited != nullptr ? glbFunc.load_pixel_composited(composited, p.h, p.v) : 1;
  }
  return glbFunc.load_pixel != nullptr ? glbFunc.load_pixel(source, p.h, p.v) : 1;
}

// A drawing mask that takes the paint (kinds 2 to 4).
bool painted_mask(mask_entry const* m) { return m != nullptr && m->type >= 2 && m->type <= 4 && m->mask != nullptr; }

}  // namespace

// Fills the float form from the 16.16 fields of the state's point. Bearing and rotation are
// fractions of a turn while the view rotation is already in radians, so only the first two are
// multiplied by 2 pi before the subtraction: a bearing of 0x4000 is 0.25 turn, or pi/2 in an
// unrotated view. A tilt of 0x10000 becomes pi/2. With a null state, point or data nothing is
// written.
void CBrush::ConvertTrackingState(BrushTrackingState* state, CStrokeData* data) {
  if (state == nullptr || state->point == nullptr || data == nullptr) return;
  BrushSavePnt const& p = *state->point;
  const double pressure = p.pressure / 65536.0;
  const double view = buffer != nullptr ? buffer->rotation / 65536.0 : 0.0;
  data->x = static_cast<float>(p.x / 65536.0);
  data->y = static_cast<float>(p.y / 65536.0);
  data->pressure = static_cast<float>(pressure);
  data->pressure_cubed = static_cast<float>(pressure * pressure * pressure);
  data->bearing = wrap_angle(p.bearing / 65536.0 * kTwoPi - view);
  data->rotation = wrap_angle(p.rotation / 65536.0 * kTwoPi - view);
  data->tilt = static_cast<float>(p.tilt / 65536.0 * (std::numbers::pi / 2));
  data->wheel = static_cast<float>(p.wheel / 65536.0);
}

// Chooses the colour the well starts a stroke with. A clone colour comes from the clone source and
// ignores resat; otherwise the paint under the first point is picked and mixed toward the given
// colour by resat, so 0 gives the pick alone and 1 the given colour alone.
UInt32 CBrush::WellStrokeInitialize(BrushSavePnt* first, UInt32 colour, bool clone_colour, bool map_clone) {
  if (first == nullptr) return colour;
  // The shift rounds down, so an x of -0x8000 (-0.5) falls in pixel -1 and not in pixel 0.
  Point p{static_cast<SInt16>(first->y >> 16), static_cast<SInt16>(first->x >> 16)};
  if (clone_colour) {
    // The clone map starts from canvas pixels, so a point on a layer is moved by the layer's
    // origin before it is mapped.
    if (pic != nullptr && pic != static_cast<picture*>(buffer)) {
      p.h = static_cast<SInt16>(p.h + origin_x(pic));
      p.v = static_cast<SInt16>(p.v + origin_y(pic));
    }
    if (map_clone) map_clone_point(&p, &p);
    return clone_pixel(p);
  }
  const float resat = engine_bdef().resat;
  if (resat == 1.0f || pic == nullptr) return colour;
  UInt32 pick = 0;
  if (painted_mask(mask)) {
    // The top byte of the mask pixel is spread over the three colour bytes as a grey: 0x80 becomes
    // 0x808080.
    if (glbFunc.load_pixel_mask != nullptr) pick = (glbFunc.load_pixel_mask(pic, mask->mask, p.h, p.v) >> 24) * 0x010101u;
  } else {
    if (glbFunc.pb_get_cubic_tmap_alpha != nullptr) pick = glbFunc.pb_get_cubic_tmap_alpha(pic, first->x, first->y);
    if (pBSR->sample_canvas && (pick >> 24) != 0) {
      // Not opaque here: the paint is what the canvas shows below the picture.
      UInt32 own = pick;
      // The picture's own pixel was saved first because pick is overwritten here with the colour
      // below, and the combine that follows needs both.
      if (glbFunc.pb_get_tmap_composited_below_floater != nullptr)
        pick = glbFunc.pb_get_tmap_composited_below_floater(buffer, pic, first->x + (SInt32{origin_x(pic)} << 16),
                                                             first->y + (SInt32{origin_y(pic)} << 16));
      if (glbFunc.pixel_combine != nullptr) glbFunc.pixel_combine(dynamic_cast<layer*>(pic), &pick, &own);
    } else if (pBSR->into_layer) {
      SInt16 m = 0, r = 0, g = 0, b = 0;
      trans_mask_decode(pick, m, r, g, b);
      // The decoded m is dropped, which leaves the top byte of the pick 0.
      pick = static_cast<UInt32>(r & 0xFF) << 16 | static_cast<UInt32>(g & 0xFF) << 8 | static_cast<UInt32>(b & 0xFF);
    }
  }
  return resat == 0.0f ? pick : mix_colors_float(pick, colour, resat);
}

// Looks up the origin shift, the source and its reader once, so that the calls need not repeat it.
// An object therefore goes stale when the clone source, the picture or the picture's origin
// changes.
CloneStartColour::CloneStartColour(const CBrush& brush) {
  if (brush.pic != nullptr && brush.pic != static_cast<picture*>(brush.buffer)) {
    dx_ = origin_x(brush.pic);
    dy_ = origin_y(brush.pic);
  }
  // As clone_pixel reads.
  source_ = glbTinvolo.clone_source != nullptr ? *glbTinvolo.clone_source : nullptr;
  if (source_ == nullptr) return;
  canvas_ = source_->is_canvas ? dynamic_cast<canvas*>(source_) : nullptr;
  if (canvas_ == nullptr) {
    plain_ = glbFunc.load_pixel;
    return;
  }
  composited_ = glbFunc.load_pixel_composited;
  // The batch reader stands in only when the host entry is load_pixel_composited itself; any other
  // function installed there still has to be called for each pixel.
  if (composited_ == &load_pixel_composited) reader_.emplace(canvas_);
}

// Falls back to 1 without a source or reader, as clone_pixel does, but applies no clone map to the
// point.
UInt32 CloneStartColour::operator()(const BrushSavePnt& first) const {
  if (source_ == nullptr) return 1;
  const SInt16 h = static_cast<SInt16>(static_cast<SInt16>(first.x >> 16) + dx_);
  const SInt16 v = static_cast<SInt16>(static_cast<SInt16>(first.y >> 16) + dy_);
  if (reader_) return (*reader_)(h, v);
  if (canvas_ != nullptr) return composited_ != nullptr ? composited_(canvas_, h, v) : 1;
  return plain_ != nullptr ? plain_(source_, h, v) : 1;
}

// Each entry of firsts is an (x, y) pair in 16.16. Without the batch reader the points go through
// the single-point form, and both paths round down and shift alike.
void CloneStartColour::operator()(const Fixed (*firsts)[2], int count, UInt32* out) const {
  if (!reader_) {
    for (int i = 0; i < count; ++i) {
      BrushSavePnt first{};
      first.x = firsts[i][0];
      first.y = firsts[i][1];
      out[i] = (*this)(first);
    }
    return;
  }
  constexpr int kBatch = CompositedPixelReader::kMaxBatch;
  for (; count > 0; count -= kBatch, firsts += kBatch, out += kBatch) {
    // The last round takes only the remainder, so points is never filled past its kBatch entries.
    const int n = std::min(count, kBatch);
    SInt16 points[kBatch][2];
    for (int i = 0; i < n; ++i) {
      points[i][0] = static_cast<SInt16>(static_cast<SInt16>(firsts[i][0] >> 16) + dx_);
      points[i][1] = static_cast<SInt16>(static_cast<SInt16>(firsts[i][1] >> 16) + dy_);
    }
    (*reader_)(points, n, out);
  }
}

namespace {

// The weight the carried colour is mixed toward the brush colour by: the resaturation fraction x resat,
// clamped to 0..1.
float resaturation_weight(float resat, BrushTrackingState* state) {
  const BrushDefinition& d = engine_bdef();
  const Fixed f = get_animation_fraction(d.resat_animator, (d.behavior_flags & kBehaviorResaturationInvert) != 0,
                                         d.direction_resaturation, 0, state, kResatController);
  // The fraction is 16.16: 0x8000 with a resat of 0.5 gives a weight of 0.25.
  return std::clamp(static_cast<float>(f / 65536.0) * resat, 0.0f, 1.0f);
}

}  // namespace

// A full resat returns the brush colour before the animator is asked, so a fraction below 1 cannot
// weaken it. Below that, a weight of 0 keeps the carried colour.
UInt32 CBrush::WellPreprocess(UInt32 brush_colour, UInt32 carried, float resat, BrushTrackingState* state) {
  if (resat == 1.0f) return brush_colour;
  return mix_colors_float(carried, brush_colour, resaturation_weight(resat, state));
}

// Mixes as WellPreprocess does below a full resat, and stores the weight in opacity_ unless the
// animator is random, velocity or clone. Those three are treated as varying, so their weight is
// worked out again for each mix.
UInt32 WellResaturation::Mix(UInt32 brush_colour, UInt32 carried) {
  const float w = resaturation_weight(resat_, state_);
  const SInt32 source = engine_bdef().resat_animator;
  if (source != kAnimatorRandom && source != kAnimatorVelocity && source != kAnimatorClone) {
    kept_ = true;
    opacity_ = mix_opacity_of_float(w);
  }
  return mix_colors_float(carried, brush_colour, w);
}

// Tells whether one weight can serve further dabs, working it out on the first call that needs it.
// A full resat answers true without setting opacity_ here.
bool WellResaturation::Keep() {
  if (resat_ == 1.0f || kept_) return true;
  const SInt32 source = engine_bdef().resat_animator;
  if (source == kAnimatorRandom || source == kAnimatorVelocity || source == kAnimatorClone) return false;
  kept_ = true;
  opacity_ = mix_opacity_of_float(resaturation_weight(resat_, state_));
  return true;
}

// Mixes the dab colour toward the canvas colour by the bleed fraction times bleed: a fraction of
// 0x8000 and a bleed of 0.5 give a weight of 0.25. With no bleed the animator is not asked at all.
UInt32 CBrush::WellPostprocess(UInt32 dab_colour, UInt32 canvas_colour, BrushTrackingState* state) {
  const BrushDefinition& d = engine_bdef();
  if (d.bleed == 0.0f) return dab_colour;
  const Fixed f = get_animation_fraction(d.bleed_animator, (d.behavior_flags & kBehaviorBleedInvert) != 0,
                                         d.direction_bleed, 0, state, kBleedController);
  const float w = static_cast<float>(f / 65536.0) * d.bleed;
  return w == 0.0f ? dab_colour : mix_colors_float(dab_colour, canvas_colour, w);
}
