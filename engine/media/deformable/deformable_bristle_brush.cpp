/*
 * Turns the steps of a simulated brush body into positions and contacts for a set of bristles, and
 * decides when the owning brush paints. A stroke calls the first-point method, then the next-point
 * method for each further point, then the end method; the bristles are refreshed by
 * UpdateDeformableMedia before any paint call. The step count, the splay and the mean tip's offset
 * carry over between steps, so an update depends on the ones before it.
 */
#include "engine/media/deformable/deformable_bristle_brush.h"

#include <algorithm>
#include <cmath>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brushes/bristle/bristle_set.h"

void CDeformableBristleBrush::InitializeDeformableMedia(TSpeckleDef set, SInt32 dab_type, SInt32 oil_profile,
                                                        double fanness, double roundness, double profile,
                                                        double length, double rigidity, double friction,
                                                        double height_min) {
  const auto params = DeformableMediaParams::Map(dab_type, oil_profile, fanness, roundness, profile, length, rigidity,
                                                 friction, height_min);
  // NeedsMedia is true for null media, so it has to be tested first: the tip count is read through
  // m_pMedia.
  if (!NeedsMedia(params) && m_pMedia->m_pTips != nullptr && m_pMedia->m_pTips->m_nTips == set.count) return;
  if (m_pMedia != nullptr || m_pTipPos != nullptr || m_pTipProfile != nullptr) TerminateDeformableMedia();
  m_nTips = set.bristles != nullptr ? set.count : 0;
  BuildMedia(params, 5, m_nTips, set.bristles);
  m_pTipPos = std::make_unique<double[]>(4 * static_cast<size_t>(m_nTips));
  m_pTipProfile = std::make_unique<double[]>(static_cast<size_t>(m_nTips));
}

void CDeformableBristleBrush::TerminateDeformableMedia() {
  CDeformableBrush::TerminateDeformableMedia();
  m_pTipPos.reset();
  m_pTipProfile.reset();
}

double CDeformableBristleBrush::RampFactor() const {
  // With a ramp of 50, step 5 gives 25 / 2500 = 0.01 and step 50 gives 1. Testing the ramp first
  // also keeps a zero ramp out of the division.
  if (m_nRamp <= 0 || m_nStrokeStep > m_nRamp) return 1.0;
  return static_cast<double>(m_nStrokeStep) * m_nStrokeStep / (static_cast<double>(m_nRamp) * m_nRamp);
}

void CDeformableBristleBrush::DeformableMediaFirstPoint(TSpeckleDef set, BrushTrackingState* cur) {
  if (m_pMedia == nullptr || cur == nullptr || cur->point == nullptr) return;
  FreeFirstState();
  m_pFirstState = new BrushTrackingState(*cur);
  // The copied state still points at the caller's point, so it needs a point of its own; otherwise
  // the pressure cleared below would be lost here too.
  m_pFirstState->point = new BrushSavePnt(*cur->point);
  m_pMedia->Reset();
  // A boost of 0.5 gives -40 * 0.5 + 50 = 30 steps.
  m_nRamp = static_cast<SInt32>(static_cast<float>(m_nRampMin - m_nRampMax) * engine_bdef().boost +
                                static_cast<float>(m_nRampMax));
  m_dOffsetX = m_dOffsetY = 0.0;
  // The brush comes down lifted: the caller's point loses its pressure, the kept copy keeps it.
  cur->point->pressure = 0;
  UpdateDeformableMedia(set, cur, true);
  m_nStrokeStep = 0;
  // Reset left the media at the origin, so the placing step saw a jump from there; splay gathered
  // from it must not enter the stroke.
  m_dSplay = 0.0;
}

void CDeformableBristleBrush::DeformableMediaNextPoint(TSpeckleDef set, BrushTrackingState* prev,
                                                       BrushTrackingState* cur, bool flag, CRect& dirty) {
  if (m_pMedia == nullptr) return;
  UpdateDeformableMedia(set, cur, false);
  if (m_nStrokeStep == 1)
    PaintFirstPoint(prev, cur);
  else if (m_nStrokeStep > 1)
    PaintNextPoint(prev, cur, flag, dirty);
  ++m_nStrokeStep;
}

void CDeformableBristleBrush::DeformableMediaEndStroke(TSpeckleDef set, CRect& dirty) {
  if (m_nStrokeStep <= 0 && m_pFirstState != nullptr && m_pMedia != nullptr) {
    // A single click: one settled dab where the stroke began.
    dirty.Nullify();
    // With a ramp above 0, step 0 means zero pressure and so zero contact for the first paint;
    // setting the step to m_nRamp then gives the second its full pressure.
    m_nStrokeStep = 0;
    UpdateDeformableMedia(set, m_pFirstState, false);
    PaintFirstPoint(m_pFirstState, m_pFirstState);
    m_nStrokeStep = m_nRamp;
    UpdateDeformableMedia(set, m_pFirstState, false);
    PaintNextPoint(m_pFirstState, m_pFirstState, false, dirty);
  }
  FreeFirstState();
}

void CDeformableBristleBrush::UpdateDeformableMedia(TSpeckleDef set, BrushTrackingState* state, bool snap) {
  if (m_pMedia == nullptr) return;
  CDeformableMedia& media = *m_pMedia;
  const BrushSavePnt* point = state != nullptr ? state->point : nullptr;
  // 1. Inputs: the pen position less the last offset of the mean tip, an eighth of a turn more rotation,
  // and the ramped pressure.
  Pose pose = PoseOf(point);
  pose.pos[0] -= m_dOffsetX;
  pose.pos[1] -= m_dOffsetY;
  double P = 0.0;
  if (point != nullptr) {
    pose.rotation += 0.125;
    P = point->pressure * (1.0 / 65536.0) * RampFactor();
  }
  // 2. Step.
  double screen[4] = {0.0, 0.0, 0.0, 1.0};
  double displayScale = 0.0, scale2 = 0.0;
  ConvertPositionToGlobalPosition(pose.pos, screen, displayScale, scale2);
  double S = 1.0;
  if (state != nullptr) {
    const BrushDefinition& d = engine_bdef();
    // The bristle brush's size factor: the radius animator's fraction between "min-radius-fraction" and 1.
    const float size = static_cast<float>(get_animation_fraction(d.radius_animator, (d.behavior_flags & 0x8) != 0,
                                                                 d.direction_size, 0, state, 2)) *
                       1.52587890625e-05f;
    // A minimum of 0.2 and an animator fraction of 0.5 give 0.6. The media pass this on to the
    // tips' update as damping.
    S = d.min_radius_fraction + (1.0f - d.min_radius_fraction) * size;
  }
  media.Update(screen, pose.pos, pose.bearing, pose.tilt, pose.rotation, displayScale, S, state != nullptr, snap);
  // 3. Read back the tips.
  for (SInt32 j = 0; j < m_nTips; ++j) {
    media.GetInterpolatedSpineTipPos(j, &m_pTipPos[4 * static_cast<size_t>(j)]);
    m_pTipProfile[j] = media.GetInterpolatedSpineProfile(j);
  }
  // 4-5. Splay: grows while the brush is pushed against its lean, shrinks otherwise.
  double M[4][4];
  CDeformableMedia::GetTransfo(M, media.m_dLength, media.m_dTheta, media.m_dPhi, media.m_dPsi);
  const double d[3] = {media.m_dPos[0] - media.m_dPrevPos[0], media.m_dPos[1] - media.m_dPrevPos[1],
                       media.m_dPos[2] - media.m_dPrevPos[2]};
  // Horizontal travel alone sets the rate, so a purely vertical move leaves the splay as it is.
  const double v = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  const double along = M[2][0] * d[0] + M[2][1] * d[1] + M[2][2] * d[2];
  const double k = v * 0.005 * RampFactor();
  // Rigidity lowers the ceiling and friction raises it: rigidity 0.5 with friction 0.4 allows 0.25
  // * 0.4 = 0.1.
  const double limit = (1.0 - media.m_dRigidity) * (1.0 - media.m_dRigidity) * media.m_dFriction;
  if (along >= 0.0) {
    if (m_dSplay > 0.0) {
      m_dSplay -= k;
      if (m_dSplay < 0.0) m_dSplay = 0.0;
    }
  } else if (m_dSplay < limit) {
    m_dSplay += k;
    if (m_dSplay > limit) m_dSplay = limit;
  }
  // 6-8. Tips pushed out from the brush position by the eased splay; contact from the tip's height.
  const double s = m_dSplay;
  // Eases in and out, the halves meeting at 0.5: a splay of 0.25 gives 0.125 and 0.75 gives 0.875.
  const double e = s < 0.5 ? 2.0 * s * s : 1.0 - 2.0 * (1.0 - s) * (1.0 - s);
  const double* B = media.m_dPos;
  const double L = media.m_dSpineLength;
  const double H = 0.25 * L;
  // Light pressure is raised towards 0.5: 0 gives 0.5, 0.75 stays about 0.75 and 1 stays 1.
  const double p1 = P < 0.75 ? 0.33333 * P + 0.5 : P;
  const SInt32 n = set.bristles != nullptr ? std::min(set.count, m_nTips) : 0;
  for (SInt32 i = 0; i < n; ++i) {
    TBristlePoint& b = set.bristles[i];
    const double* T = &m_pTipPos[4 * static_cast<size_t>(i)];
    b.x1 = static_cast<float>(T[0] + e * (T[0] - B[0]));
    b.y1 = static_cast<float>(-T[1] - e * (T[1] - B[1]));
    // Shorter bristles ride higher: for a profile of 0.5, w is 0.3 L without pressure and 0.1 L at
    // full pressure.
    const double w = (1.0 - m_pTipProfile[i]) * L * (1.0 - 0.8 * p1);
    double z = T[2] + w;
    if (z < 0.0) z = 0.0;
    // A brush without spine length has nothing to touch the canvas with.
    b.contact = H > 0.0 && z < H ? static_cast<float>((H - z) / H * P) : 0.0f;
  }
  // 9-10.
  media.GetCenterSpineTrans(m_dOffsetX, m_dOffsetY);
  SetGhostConvexHull(set);
}

void CDeformableBristleBrush::SetGhostConvexHull(TSpeckleDef) {
  if (glbFunc.SetRealBristleGhost != nullptr) glbFunc.SetRealBristleGhost(0, 0, 0, nullptr, 0, 0);
}
