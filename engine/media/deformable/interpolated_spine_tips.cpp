/*
 * Gives each bristle a tip whose joints follow a weighted blend of the solved spines. Initialize
 * shapes the brush outline, lays out every tip and stores its row of spine weights. Each Update
 * then blends the roots, blends the joints and damps the tip ends, in that order, because damping
 * adjusts the joint positions just written. The spine array given to Initialize is kept as a bare
 * pointer and read again later, so it must stay alive as long as the tips are updated.
 */
#include "engine/media/deformable/interpolated_spine_tips.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brushes/bristle/bristle_set.h"
#include "engine/media/deformable/deformable_weights.h"

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
// A flat brush squeezes a bristle's height by 0.3 / sqrt(1 - (|dx| / rho)^2), which has no value at the
// brush's edge and beyond: such a bristle is laid out as if at this fraction of the radius.
constexpr double kFlatEdge = 0.999;

// v / rho, or 0 for a brush of no radius.
double OverRadius(double v, double rho) { return rho > 0.0 ? v / rho : 0.0; }

const double kOrigin[4] = {0.0, 0.0, 0.0, 1.0};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Interpolated spines

CInterpolatedSpine::CInterpolatedSpine()
    : m_dTransfo{{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}},
      m_dSpineLength(0.0),
      m_dNormalizedLength(0.0),
      m_dX(0.0),
      m_dY(0.0),
      m_nJoints(0),
      m_lType(kDabCamelHair) {}

CInterpolatedSpine::~CInterpolatedSpine() = default;

void CInterpolatedSpine::Initialize(double R, double x, double y, int n, double length, double normalizedLength,
                                    double polar, SInt32 type) {
  // A negative count would turn into a huge array size, so it becomes an empty spine.
  n = std::max(n, 0);
  m_dX = x;
  m_dY = y;
  m_pJoints = std::make_unique<CJoint[]>(n);
  LayOutSpine(*this, m_pJoints.get(), n, R, x, y, length, polar, 0.0, false, type);
  m_dSpineLength = length;
  m_dNormalizedLength = normalizedLength;
  m_nJoints = n;
  m_lType = type;
}

// The transform is rebuilt first because the root and the joints are both placed with it.
void CInterpolatedSpine::Update() {
  GetTransfo(m_dTransfo, m_dLength, m_dTheta, m_dPhi, m_dPsi);
  CJoint::Update(kOrigin, m_dTransfo);
  UpdateJoints();
}

void CInterpolatedSpine::UpdateJoints() { PlaceJoints(m_pJoints.get(), m_nJoints, m_dTransfo, kOrigin); }

// ---------------------------------------------------------------------------------------------------
// Tip sets

CInterpolatedSpineTips::CInterpolatedSpineTips()
    : m_nTips(0),
      m_nSpines(0),
      m_pSpines(nullptr),
      m_dQuery{0.0, 0.0, 0.0, 1.0},
      m_lType(kDabCamelHair),
      m_lProfile(1) {}

CInterpolatedSpineTips::~CInterpolatedSpineTips() = default;

void CInterpolatedSpineTips::Initialize(int tips, TBristlePoint* bristles, double R, double length, double fanness,
                                        double roundness, double profileAmount, int spines, int joints,
                                        CSpine* spineArray, SInt32 type, SInt32 profile) {
  tips = std::max(tips, 0);
  spines = std::max(spines, 0);
  m_nSpines = spines;
  m_pSpines = spineArray;
  m_lType = type;
  m_lProfile = profile;
  m_nTips = tips;
  m_pTips = std::make_unique<CInterpolatedSpine[]>(tips);
  // Row j holds tip j's weights, one per spine, so m_nSpines is the stride wherever the table is
  // read.
  m_pWeights = std::make_unique<double[]>(size_t(tips) * size_t(spines));

  const bool knife = IsKnifeKind(type);
  const bool flat = IsFlatKind(type);
  // Half the side of the square whose corners lie at distance R, so dividing by rho gives the
  // weights grid's -1 to 1 coordinates. R = 14.142 gives rho = 10.
  const double rho = R / kSqrt2;
  // A is the length of the rounded end of a flat brush and B the half-width of its straight part;
  // they add up to rho. With rho = 10 and roundness 0.5, A = 1.5 and B = 8.5.
  const double A = rho * 0.3 * roundness;
  const double B = (1 - 0.3 * roundness) * rho;
  for (int j = 0; j < tips; ++j) {
    const double dx = bristles[j].dx, dy = bristles[j].dy;
    double X = dx, Y = dy * roundness;
    if (flat) {
      const double q = std::min(std::fabs(dx), kFlatEdge * rho);
      const double ratio = OverRadius(q, rho);
      // On the brush circle dy is sqrt(rho^2 - dx^2), so this factor brings the whole rim to the
      // same height, 0.3 rho. With rho = 10, the rim bristles (0, 10) and (6, 8) get E = 0.3 and
      // 0.375, and both land at height 3.
      const double E = 0.3 / std::sqrt(1 - ratio * ratio);
      if (q > B) {
        // q stays below rho, so A > 0 here and t < 1.
        const double t = (q - B) / A;
        // t runs from 0 at B towards 1 at rho, and the height shrinks along an ellipse from its
        // full value towards 1 - roundness of it. With rho = 10 and roundness 0.5, dx = 9.25 gives
        // t = 0.5 and a factor of about 0.933.
        Y = dy * E * ((1 - roundness) + std::sqrt(1 - t * t) * roundness);
      } else {
        Y = dy * E;
      }
    }
    double r;
    // A knife measures r from its left edge, from 0 there to 2 at the right edge when Y is 0, and
    // negative beyond the left edge. Other kinds measure it from the centre.
    if (knife) {
      r = OverRadius(std::sqrt((X + rho) * (X + rho) + Y * Y), rho);
      if (X + rho < 0) r = -r;
    } else {
      r = OverRadius(std::sqrt(X * X + Y * Y), rho);
    }
    const double nu = GetSpineNormalizedLength(profile, profileAmount, std::fabs(r), OverRadius(X, rho));
    // A bristle at r = 0 keeps a quarter turn, and fanness lowers the angle with distance: fanness
    // 0.5 at r = 1 gives pi / 4. The sign of r lets a knife bristle left of the edge lean the
    // other way.
    const double polar = kHalfPi - (fanness * kPi / 2) * r;
    CInterpolatedSpine& tip = m_pTips[j];
    tip.Initialize(R, knife ? X + rho : X, Y, joints, length, nu, polar, type);
    tip.Update();
  }

  for (int j = 0; j < tips; ++j) {
    const CInterpolatedSpine& tip = m_pTips[j];
    double w[CWeightsGrid::kPoints];
    glbDeformableMedia.GetWeights(OverRadius(tip.m_dX, rho), OverRadius(tip.m_dY, rho), w);
    // Each tip overwrites the query, so afterwards it holds the first joint of the last tip that
    // has joints, which ObjectiveFunction uses.
    if (tip.m_nJoints > 0) std::memcpy(m_dQuery, tip.m_pJoints[0].m_dPos, sizeof m_dQuery);
    // The grid gives five weights, so any further spine gets 0 and does not move the tips.
    for (int k = 0; k < spines; ++k) m_pWeights[size_t(j) * spines + k] = k < CWeightsGrid::kPoints ? w[k] : 0.0;
  }
}

void CInterpolatedSpineTips::Update(int spines, CSpine* spineArray, double damping) {
  UpdateRoot(spines, spineArray);
  UpdateJoints(spines, spineArray);
  ApplyDamping(damping);
}

void CInterpolatedSpineTips::UpdateRoot(int spines, CSpine* spineArray) {
  // A larger count would read past the tip's row of weights; a smaller one blends just the first
  // spines.
  const int used = std::clamp(spines, 0, m_nSpines);
  for (int j = 0; j < m_nTips; ++j) {
    const double* weight = &m_pWeights[size_t(j) * m_nSpines];
    double* pos = m_pTips[j].m_dPos;
    for (int a = 0; a < 4; ++a) {
      double sum = 0.0;
      for (int k = 0; k < used; ++k) sum += weight[k] * spineArray[k].m_dPos[a];
      pos[a] = sum;
    }
  }
}

void CInterpolatedSpineTips::UpdateJoints(int spines, CSpine* spineArray) {
  const int used = std::clamp(spines, 0, m_nSpines);
  if (used == 0 || m_pSpines == nullptr) return;
  // The joints of the first spine, as far as every spine has them.
  int joints = m_pSpines[0].m_nJoints;
  // A joint is blended only if all the used spines have it; further joints of a tip keep their
  // positions.
  for (int k = 0; k < used; ++k) joints = std::min(joints, spineArray[k].m_nJoints);
  for (int j = 0; j < m_nTips; ++j) {
    CInterpolatedSpine& tip = m_pTips[j];
    const double* weight = &m_pWeights[size_t(j) * m_nSpines];
    for (int i = 0; i < std::min(joints, tip.m_nJoints); ++i) {
      double* pos = tip.m_pJoints[i].m_dPos;
      for (int a = 0; a < 4; ++a) {
        double sum = 0.0;
        for (int k = 0; k < used; ++k) sum += weight[k] * spineArray[k].m_pJoints[i].m_dPos[a];
        pos[a] = sum;
      }
    }
  }
}

// Scales the x and y distance of each tip's end from the last spine's end, leaving the height
// alone. With the centre at 10 and d = 0.25, an end at 12 moves to 10.5; d = 0 puts it on the
// centre.
void CInterpolatedSpineTips::ApplyDamping(double d) {
  if (m_nSpines <= 0 || m_pSpines == nullptr) return;
  const CSpine& centre = m_pSpines[m_nSpines - 1];
  const int last = centre.m_nJoints - 1;
  if (last < 0) return;
  const double cx = centre.m_pJoints[last].m_dPos[0], cy = centre.m_pJoints[last].m_dPos[1];
  for (int j = 0; j < m_nTips; ++j) {
    CInterpolatedSpine& tip = m_pTips[j];
    // A tip with fewer joints than the centre spine has no joint at this index.
    if (tip.m_nJoints <= last) continue;
    double* pos = tip.m_pJoints[last].m_dPos;
    pos[0] = (pos[0] - cx) * d + cx;
    pos[1] = (pos[1] - cy) * d + cy;
  }
}

// w must hold one weight per spine. Without a spine array the count is 0, so f is 0 and c[0] is
// -1.
void CInterpolatedSpineTips::ObjectiveFunction(double& f, double* c, const double* w) {
  const int count = m_pSpines != nullptr ? m_nSpines : 0;
  auto points = std::make_unique<const double*[]>(size_t(count));
  // Each spine's first joint; the root of a spine without joints.
  for (int k = 0; k < count; ++k)
    points[k] = m_pSpines[k].m_nJoints > 0 ? m_pSpines[k].m_pJoints[0].m_dPos : m_pSpines[k].m_dPos;
  BlendObjective(count, points.get(), m_dQuery, w, f, c);
}
