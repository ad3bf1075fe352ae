/*
 * Holds the media, the brush's height range and the first stroke state for the drivers built on
 * it. A driver maps its definition values, asks NeedsMedia whether the existing media still fit,
 * and calls BuildMedia if not; after that PoseOf turns stroke points into media inputs.
 */
#include "engine/media/deformable/deformable_brush.h"

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/stroke_driver.h"

DeformableMediaParams DeformableMediaParams::Map(SInt32 dab_type, SInt32 oil_profile, double fanness,
                                                 double roundness, double profile, double length, double rigidity,
                                                 double friction, double height_min) {
  // Filled in the order the fields are declared. A fanness of 0.5 becomes 0.275, and a height_min
  // of 0 gives a base height of 0.35.
  return {dab_type,  oil_profile, 0.35 * fanness + 0.1, 0.9 * roundness + 0.1, profile, length, rigidity,
          friction, 0.65 * height_min + 0.35};
}

bool DeformableMediaParams::Matches(const CDeformableMedia& media) const {
  return media.m_lType == type && media.m_dFanness == fanness && media.m_dRoundness == roundness &&
         media.m_dProfileAmount == profile_amount && media.m_dLengthFactor == length &&
         media.m_dRigidity == rigidity && media.m_dFriction == friction && media.m_lProfile == profile;
}

CDeformableBrush::~CDeformableBrush() { FreeFirstState(); }

void CDeformableBrush::TerminateDeformableMedia() { m_pMedia.reset(); }

bool CDeformableBrush::NeedsMedia(const DeformableMediaParams& params) const {
  // The media are not given the base height, so it is compared with the value BuildMedia stored
  // here.
  return m_pMedia == nullptr || !params.Matches(*m_pMedia) || m_dBaseHeight != params.base_height ||
         m_pMedia->m_bGhost;
}

void CDeformableBrush::BuildMedia(const DeformableMediaParams& params, int spines, int bristleCount,
                                  TBristlePoint* bristles) {
  m_nSpines = spines;
  m_nJoints = 3;
  m_dBaseHeight = params.base_height;
  m_dLiftHeight = 1.1 - params.base_height;
  m_pMedia = std::make_unique<CDeformableMedia>(false);
  m_pMedia->Initialize(bristleCount, bristles, static_cast<double>(engine_bdef().radius), params.fanness,
                       params.roundness, params.profile_amount, params.length, params.rigidity, params.friction,
                       m_nSpines, m_nJoints, params.type, params.profile);
}

CDeformableBrush::Pose CDeformableBrush::PoseOf(const BrushSavePnt* point) const {
  const double L = m_pMedia != nullptr ? m_pMedia->m_dSpineLength : 0.0;
  Pose p{{0.0, 0.0, L * (m_dBaseHeight + m_dLiftHeight), 1.0}, 0.0, 0.0, 0.0};
  if (point == nullptr) return p;
  constexpr double kUnit = 1.0 / 65536.0;
  p.bearing = point->bearing * kUnit;
  p.tilt = point->tilt * kUnit;
  p.rotation = point->rotation * kUnit;
  p.pos[0] = point->x * kUnit;
  p.pos[1] = -(point->y * kUnit);
  const bool knife = m_pMedia != nullptr && IsKnifeKind(m_pMedia->m_lType);
  // With a spine length of 40, base 0.35 and lift 0.75, zero pressure puts the root at 44 and full
  // pressure at 14.
  p.pos[2] = knife ? 0.0 : L * (m_dBaseHeight + m_dLiftHeight * (1.0 - point->pressure * kUnit));
  return p;
}

void CDeformableBrush::FreeFirstState() {
  if (m_pFirstState == nullptr) return;
  // The state owns its point copy, and the point's address is read from the state, so the point
  // goes first.
  delete m_pFirstState->point;
  delete m_pFirstState;
  m_pFirstState = nullptr;
}
