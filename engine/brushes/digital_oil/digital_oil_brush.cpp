/*
 * Turns the current brush definition into the numbers the digital oil tool paints with. DoSetUp
 * picks the cell count from the radius, SetUpStroke resets the stroke state and rebuilds grain,
 * impasto, oil parameters and profiles, and ComputeBristles then refreshes the animated values
 * from the tracking state. The profile arrays are sized by fWellCount, so after a radius change
 * DoSetUp has to run before SetUpStroke. The noise offset is shared state: Reset sets it, the
 * profiles read it and each stroke start moves it on.
 */
#include "engine/brushes/digital_oil/digital_oil_brush.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/foundation/colour/mixing_tables.h"
#include "engine/foundation/services/application_defaults.h"
#include "engine/picture/selection/masks.h"

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN gives 0 and values outside the
// 32-bit range saturate, because casting such a float to an integer is undefined.
SInt32 TrueRoundReal(float x) {
  if (std::isnan(x)) return 0;
  const float r = x >= 0.0f ? x + 0.5f : x - 0.5f;
  if (r >= 2147483648.0f) return std::numeric_limits<SInt32>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<SInt32>::min();
  return static_cast<SInt32>(r);
}

// A Catmull-Rom segment: t = 0 gives p1 and t = 1 gives p2, while p0 and p3 only shape the
// tangents, (p2 - p0) / 2 at p1.
gCRPoint gCRPoint::Spline(const gCRPoint& p0, const gCRPoint& p1, const gCRPoint& p2, const gCRPoint& p3, float t) {
  const gCRPoint a = ((3.0f * (p1 - p2)) - p0) + p3;
  const gCRPoint b = ((2.0f * p0) - (5.0f * p1)) + (4.0f * p2) - p3;
  return ((((a * t) + b) * t + (p2 - p0)) * t + 2.0f * p1) * 0.5f;
}

namespace {

// An animator's fraction of the state, 0..1.
float animated(SInt8 source, UInt32 invert_bit, float direction, BrushTrackingState* state, SInt32 controller) {
  const BrushDefinition& d = engine_bdef();
  const Fixed f = get_animation_fraction(source, (static_cast<UInt32>(d.behavior_flags) & invert_bit) != 0,
                                         direction, 0, state, controller);
  // The fraction is 16.16 fixed point, so 32768 becomes 0.5.
  return static_cast<float>(f) / 65536.0f;
}

float max_brush_radius() {
  if (glbFunc.ValueForMaxBrushRadius != nullptr) return glbFunc.ValueForMaxBrushRadius();
  return Ombrix::Tinvolo::ApplicationDefaults::ValueForMaxBrushRadius();
}

}  // namespace

CBrush* CDigitalOilTool::Create(CBrushType type, CBrushGlobals* globals) {
  if (type != 21) return nullptr;
  auto* tool = new CDigitalOilTool(type, globals);
  tool->SetupToolProfiles();
  return tool;
}

CDigitalOilTool::CDigitalOilTool(CBrushType type, CBrushGlobals* globals) : CBitmapBrush(type, globals) {
  ColorConverter::Initialize();
  fNoiseOffset = 0;
  fWellCount = 100;
  fWellCountF = 100.0f;
}

CDigitalOilTool::~CDigitalOilTool() = default;

CPixel CDigitalOilTool::GetColor() { return globals != nullptr ? globals->color : CPixel{}; }

// Profiles already built keep their old noise; the new offset takes effect when SetupToolProfiles
// next runs.
void CDigitalOilTool::Reset(int seed) {
  fNoiseOffset = seed;
  fFlipped = false;
}

SInt32 CDigitalOilTool::ShiftNoise(SInt32 delta) const {
  const SInt32 shifted = WrapAdd(fNoiseOffset, delta);
  return shifted < 0 ? 0 : shifted;
}

// The line meets 1 at the threshold (1.6852 x 0.3142 + 0.4706 is about 1.0), so the factor does
// not jump there; it reaches the cap at a tilt of about 0.908.
float CDigitalOilTool::GetTiltFactor(float tilt) {
  if (tilt <= 0.3142f) return 1.0f;
  const float f = 1.6852f * tilt + 0.4706f;
  return f > 2.0f ? 2.0f : f;
}

// Works on diameters, despite the name. From 100, a wanted 120 gives 103 and a wanted 102 gives
// 102. An old diameter of 0 must bypass the limit, since 3 % of nothing would hold it at 0 for
// good.
float CDigitalOilTool::GetProtectedRadius(float old_diameter, float wanted) const {
  if (std::isnan(old_diameter) || old_diameter <= 0.0f || fFirstDabPending) return wanted;
  if (std::fabs(wanted - old_diameter) > 0.03f * old_diameter)
    return wanted > old_diameter ? old_diameter * 1.03f : old_diameter * 0.97f;
  return wanted;
}

void CDigitalOilTool::DoSetUp() {
  SetupOilParams();
  fWellsSaved = false;
  const float radius = engine_bdef().radius;
  // Not below 1 (a NaN radius counts as 1), not above the host's largest brush.
  const float r = !(radius >= 1.0f) ? 1.0f : std::min(radius, max_brush_radius());
  SInt32 n = 100;
  // Radius 60 gives 2 x 66 = 132 cells, and the cap is reached at about radius 750. Doubling after
  // rounding keeps N even, so the mirrored halves in SetupToolProfiles leave no middle cell
  // unwritten.
  if (r >= 50.0f) n = std::min(2 * TrueRoundReal(1.1f * r), static_cast<SInt32>(kMaxWells));
  // Both counts follow the radius: the profiles, the cell loops and the cell mapping all read N.
  fWellCount = n;
  fWellCountF = static_cast<float>(n);
}

// Amounts are scaled so that 1 % is 10000 units. A load of 0.5 gives 510000, and with a trail-off
// of 0.5 the trail length is 510000 x 0.5 x 0.5 = 127500.
void CDigitalOilTool::SetupOilParams() {
  const BrushDefinition& d = engine_bdef();
  const float L = d.oil_load, V = d.oil_viscosity, B = d.oil_blend, W = d.oil_wetness, T = d.oil_trailoff;
  fTrailOff = T;
  fWetness = W;
  fWetAmount = static_cast<SInt32>(W * 100.0f * 10000.0f);
  fPaintLoad = 0;
  fPaintLoadF = 0.0f;
  fTrailLength = 10000.0f;
  if (L > 0.0f) {
    fPaintLoad = static_cast<SInt32>(L * 100.0f * 10000.0f + 10000.0f);
    fPaintLoadF = static_cast<float>(fPaintLoad);
    fTrailLength = fPaintLoadF * T * 0.5f;
  } else {
    fTrailLength = T * 1000000.0f * 0.25f;
  }
  // A trail-off of 0 makes both formulas give 0, so this floor sets the length then.
  if (fTrailLength < 10000.0f) fTrailLength = 10000.0f;
  fViscosity = V * 10000.0f;
  if (B <= 0.0f) {
    fBlend = 0.0f;
  } else {
    float b;
    // The pieces join without a jump: 0.5 at B = 0.25, 2.25 at 0.5 and 7.5 at 0.75, rising to 20
    // at 1. Change one piece and its neighbours must follow.
    if (B <= 0.25f)
      b = B + 0.25f;
    else if (B <= 0.5f)
      b = 7.0f * B - 1.25f;
    else if (B <= 0.75f)
      b = 21.0f * B - 8.25f;
    else
      b = 50.0f * B - 30.0f;
    // Low viscosity and high wetness strengthen the blend. Both factors are 1 at 0.5, so B = 0.5
    // then gives 2.25 x 0.5 = 1.125.
    fBlend = b * ((0.5f - V) * 0.25f + 1.0f) * ((W - 0.5f) * 0.25f + 1.0f) * 0.5f;
  }
  fBristling = d.oil_bristling;
  fClumpiness = d.oil_clumpiness;
}

// fDiameter is both input and result of the size limit, so every call can move it another 3 %; an
// extra call per step would make the size change faster. Without an angle or grain animator,
// fAngle and fGrainFraction keep the values SetUpStroke gave them.
void CDigitalOilTool::ComputeBristles(BrushTrackingState*, BrushTrackingState* current, bool) {
  const BrushDefinition& d = engine_bdef();
  if (d.angle_animator != kAnimatorNone) {
    const float f = animated(d.angle_animator, kBehaviorAngleInvert, d.direction_angle, current, 3);
    fAngle = f * 2.0f * std::numbers::pi_v<float> + std::numbers::pi_v<float> / 2.0f;
  }
  const float g = animated(d.radius_animator, kBehaviorSizeInvert, d.direction_size, current, 2);
  const float m = d.min_radius_fraction;
  // With a minimum fraction of 0.2, an animator value of 0.5 gives 0.6 of the full size.
  const float h = m + (1.0f - m) * g;
  fDiameter = GetProtectedRadius(fDiameter, 2.0f * d.radius * h);
  fRadius = fDiameter * 0.5f;
  if (cbrush_do_depth)
    fDepthFraction = animated(d.depth_animator, kBehaviorDepthInvert, d.direction_depth, current, 12);
  fPressure = animated(kAnimatorPressure, 0, 0.0f, current, 1);
  // Starts from the definition's wetness, not from fWetness, so the pressure scaling does not
  // build up from step to step. Zero pressure still leaves half the wetness.
  fWetness = d.oil_wetness * (fPressure * 0.5f + 0.5f);
  fWetAmount = static_cast<SInt32>(fWetness * 100.0f * 10000.0f);
  fViscosity = d.oil_viscosity * 10000.0f;
  fOpacity = animated(d.opacity_animator, kBehaviorOpacityInvert, d.direction_opacity, current, 7);
  if (d.grain_animator != kAnimatorNone)
    fGrainFraction = animated(d.grain_animator, kBehaviorGrainInvert, d.direction_grain, current, 8) * 0.5f + 0.5f;
}

void CDigitalOilTool::SetupGrain() {
  fGrainFraction = 1.0f;
  const float g = 1.0f - engine_bdef().grain;
  fGrainInverse = g;
  // The root and the line meet at g = 0.25, where both give 0.5.
  float a;
  if (g <= 0.0f)
    a = 0.0f;
  else if (g < 0.25f)
    a = std::sqrt(g);
  else
    a = 2.0f * g;
  // The grain texture's range; the whole byte range when the host gives none.
  const float lo = glbTinvolo.oil_grain_low != nullptr ? *glbTinvolo.oil_grain_low : 0.0f;
  const float hi = glbTinvolo.oil_grain_high != nullptr ? *glbTinvolo.oil_grain_high : 255.0f;
  // For a range with hi above lo the test holds while a is at most 1. Larger values are squared: g
  // = 0.75 gives a = 1.5, hence 2.25.
  fGrainPower = hi >= lo + (hi - lo) * a ? a : a * a;
}

void CDigitalOilTool::SetupImpasto() {
  if (!cbrush_do_depth) return;
  fDepthScale = engine_bdef().depth * 255.0f;
  fDepthScaleInverse = fDepthScale > 0.0f ? 1.0f / fDepthScale : 0.0f;
}

// The order matters: the shape is written first, the noise pass reads it unclamped, and only then
// is it clamped to 0..1. Symmetric shapes fill the outer half and mirror it through `both`;
// chisel, wedge, flat and flat rake write all N cells themselves.
void CDigitalOilTool::SetupToolProfiles() {
  const SInt32 N = std::clamp<SInt32>(fWellCount, 2, kMaxWells);
  const SInt32 h = N / 2;
  auto both = [N](float* profile, SInt32 i, float v) {
    profile[i] = v;
    profile[N - 1 - i] = v;
  };

  // Pickup weight: strongest at the two outer ends.
  {
    float v = 0.7f;
    const SInt32 k = std::max<SInt32>(h - TrueRoundReal(0.2f * static_cast<float>(N)), 0);
    for (SInt32 i = 0; i < h; ++i) {
      both(fEdgeProfile, i, v);
      // Each cell closes 40 % of the gap to 0.05 (0.7, 0.44, 0.284 and so on); from cell k inward
      // the weight is exactly 0.05.
      v = i < k ? v + (0.05f - v) * 0.4f : 0.05f;
    }
  }

  const float Nf = static_cast<float>(N);
  const float hf = static_cast<float>(h);
  auto rake = [](SInt32 i) {
    // Teeth repeat every nine cells: 0 at cell 0, rising to 16/36, about 0.44, at cells 4 and 5,
    // then falling again.
    const float m = static_cast<float>(((i + 4) % 9) - 4) / 6.0f;
    return m * m;
  };
  switch (engine_bdef().oil_profile) {
    case kProfileCusp:
      for (SInt32 i = 0; i < h; ++i) {
        const float t = static_cast<float>(i) / hf;
        both(fProfile, i, 0.65f * t * t + 0.35f);
      }
      break;
    case kProfileCubic:
      for (SInt32 i = 0; i < h; ++i) {
        const float t = static_cast<float>(i) / hf;
        both(fProfile, i, 0.65f * (3.0f * t * t - 2.0f * t * t * t) + 0.35f);
      }
      break;
    case kProfileLinear: {
      float v = 0.35f;
      for (SInt32 i = 0; i < h; ++i, v += 0.65f / hf) both(fProfile, i, v);
      break;
    }
    case kProfileRounded:
      for (SInt32 i = 0; i < h; ++i) {
        const float u = 1.0f - static_cast<float>(i) / hf;
        both(fProfile, i, 0.65f * (1.0f - u * u) + 0.35f);
      }
      break;
    case kProfileWaterColor: {
      // With N = 100 the shape climbs from 0.7 to 1 over 12 cells, holds for 6, falls back over 12
      // and stays at 0.7 from cell 30 to the centre: a ridge near each edge.
      const SInt32 a = TrueRoundReal(0.12f * Nf), b = TrueRoundReal(0.06f * Nf);
      for (SInt32 i = 0; i < h; ++i) {
        float v;
        if (i < a) {
          const float s = static_cast<float>(i) / static_cast<float>(a);
          v = 0.3f * s * s + 0.7f;
        } else if (i < a + b) {
          v = 1.0f;
        } else if (i < 2 * a + b) {
          const float s = static_cast<float>(2 * a + b - i) / static_cast<float>(a);
          v = 0.3f * s * s + 0.7f;
        } else {
          v = 0.7f;
        }
        both(fProfile, i, v);
      }
      break;
    }
    case kProfileTrapezoid: {
      const SInt32 k = TrueRoundReal(0.18f * Nf);
      for (SInt32 i = 0; i < h; ++i)
        both(fProfile, i, i < k ? 0.65f * (static_cast<float>(i) / static_cast<float>(k)) + 0.35f : 1.0f);
      break;
    }
    case kProfilePointedRake:
      for (SInt32 i = 0; i < h; ++i) {
        const float t = static_cast<float>(i) / hf;
        const float s = 0.5f * (3.0f * t * t - 2.0f * t * t * t) + 0.4f + 0.25f * rake(i);
        both(fProfile, i, std::clamp(s, 0.35f, 1.0f));
      }
      break;
    case kProfileFlatRake:
      for (SInt32 i = 0; i < N; ++i) fProfile[i] = std::min(0.87f + 0.3f * rake(i), 1.0f);
      break;
    case kProfileFlat:
      for (SInt32 i = 0; i < N; ++i) fProfile[i] = 1.0f;
      break;
    case kProfileChisel: {
      // The peak sits about 65 % of the way across, so cell 0 and cell N - 1 are not
      // interchangeable here.
      const SInt32 k = static_cast<SInt32>(Nf * 0.65f);
      for (SInt32 i = 0; i < N; ++i)
        fProfile[i] = i < k ? 0.65f * static_cast<float>(i) / static_cast<float>(k - 1) + 0.35f
                            : 0.65f * static_cast<float>(N - i) / static_cast<float>(N - k) + 0.35f;
      break;
    }
    case kProfileWedge: {
      float v = 0.35f;
      for (SInt32 i = 0; i < N; ++i, v += 0.65f / Nf) fProfile[i] = v;
      break;
    }
    default: {  // Pencil, SoftRound and any code outside the table
      const SInt32 k = TrueRoundReal(0.18f * Nf);
      for (SInt32 i = 0; i < h; ++i) {
        const float u = 1.0f - static_cast<float>(i) / static_cast<float>(k);
        both(fProfile, i, i < k ? 0.65f * (1.0f - u * u) + 0.35f : 1.0f);
      }
      break;
    }
  }

  // Bristle noise.
  for (SInt32 i = 0; i < N; ++i) {
    const float p = fProfile[i];
    const float n = AddNoiseToProfile(i);
    // Noise only lowers a cell: with p = 1, n = -0.3 gives 0.7 while n = 0.3 is cut to 1. Scaling
    // by p weakens the noise where the shape is low.
    fNoiseProfile[i] = std::min(1.0f + n * p, 1.0f);
    fProfile[i] = std::clamp(p, 0.0f, 1.0f);
  }

  // The ten outermost cells on each side fall off along the bell.
  for (SInt32 i = 0; i < N / 2; ++i) {
    const float v = i <= 9 ? OilGauss(1.0 - static_cast<double>(i) / 10.0) : 1.0f;
    both(fEdgeFalloff, i, v);
  }
}

// Higher clumpiness brings the cells' noise positions closer together: the spacing per unit of
// diameter falls from 1250 at 0 to 250 at 1. Needs fDiameter, fClumpiness and fBristling to be set
// beforehand.
float CDigitalOilTool::AddNoiseToProfile(int cell) {
  const float x = static_cast<float>(WrapAdd(fNoiseOffset, 250000)) +
                  static_cast<float>(cell) * (1250.0f - 1000.0f * fClumpiness) * fDiameter;
  const SInt32 xi = TrueRoundReal(std::trunc(x));  // truncated; saturated outside the 32-bit range
  const float u = static_cast<float>(fNoise.SNoise(xi)) / 65535.0f - 0.5f;
  // With depth drawn, the noise keeps three quarters of its swing even at zero bristling; without
  // depth, zero bristling removes it.
  return cbrush_do_depth ? u * (0.25f * fBristling + 0.75f) : u * fBristling * 0.75f;
}

bool CDigitalOilTool::Cloning() const {
  return engine_bdef().clone_sample != 0 && glbTinvolo.clone_source != nullptr && *glbTinvolo.clone_source != nullptr;
}

void CDigitalOilTool::SetUpStroke(picture* p, canvas*, mask_entry* m) {
  fDabCount = 0;
  // Lets GetProtectedRadius accept any size until the first dab, so the stroke can open at its
  // animated diameter.
  fFirstDabPending = true;
  pic = p;
  // Masks of other types are ignored, as if none had been given.
  mask = m != nullptr && m->type >= 2 && m->type <= 4 ? m : nullptr;
  fHistoryValid = false;
  const BrushDefinition& d = engine_bdef();
  fDiameter = 2.0f * d.radius;
  fRadius = d.radius;
  fDirtyMode = d.oil_dirty_mode != 0;
  fAngle = 0.0f;
  SetupGrain();
  SetupImpasto();
  // Must precede SetupToolProfiles, whose noise depends on the bristling and clumpiness read here.
  SetupOilParams();
  SetupToolProfiles();
  // Moves on after the profiles are built, so this stroke uses the old offset and the next reads
  // 100 x radius further along, 1250 for a radius of 12.5, unless Reset intervenes.
  fNoiseOffset = ShiftNoise(RoundReal(fRadius * 100.0f));
  fQuads.Reset();
  fUseQuadHistory = d.radius > 5.0f;
}
