/*
 * Simulates a brush body as a few jointed spines, with bristle tips interpolated from them, and
 * can draw it in a ghost window. Initialize lays the spines out as a ring with a centre, or along
 * a blade for knives, and has to come before any step. Each Update sets or eases the angles, moves
 * the root, places and solves the spines, and then brings the tips after them; the getters read
 * the result. Reset returns the body to the origin without rebuilding it. The ghost window is one
 * global shared by all ghost media.
 */
#include "engine/media/deformable/deformable_update.h"

#include <algorithm>
#include <cmath>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/media/deformable/brush_ghost.h"
#include "engine/media/deformable/fast_trig_lut.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSqrt2 = 1.4142135623730951;

void SetPoint(double* p, double x, double y, double z, double w) {
  p[0] = x, p[1] = y, p[2] = z, p[3] = w;
}

void Copy3(double* to, const double* from) {
  for (int i = 0; i < 3; ++i) to[i] = from[i];
}

void Identity(double (*M)[4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) M[r][c] = r == c ? 1.0 : 0.0;
}

// A point handed to the ghost: (p - origin) * scale in x and y.
platform::DrawPoint GhostPoint(const double* p, const double* origin, double scale) {
  return {static_cast<float>((p[0] - origin[0]) * scale), static_cast<float>((p[1] - origin[1]) * scale)};
}

// The polyline from the root's position through the n joints, one segment at a time.
template <typename Draw>
void DrawChain(const CJoint& root, const CJoint* joints, int n, const double* origin, double scale, Draw draw) {
  if (g_pGhostWindow == nullptr) return;
  const double* from = root.m_dPos;
  for (int i = 0; i < n; ++i) {
    (g_pGhostWindow->*draw)(GhostPoint(from, origin, scale), GhostPoint(joints[i].m_dPos, origin, scale));
    from = joints[i].m_dPos;
  }
}

}  // namespace

CDeformableMedia::CDeformableMedia(bool ghost) : m_bGhost(ghost) {
  for (double* p : {m_dNeckPos, m_dPrevNeckPos, m_dHandlePos, m_dPrevHandlePos}) SetPoint(p, 0, 0, 0, 1);
  // Created by the first ghost media to find none. The destructor deletes it and sets the global
  // back to null, which is why the drawing code tests it.
  if (ghost && g_pGhostWindow == nullptr) g_pGhostWindow = new CMacGhostWindow();
}

CDeformableMedia::~CDeformableMedia() {
  m_pTips.reset();
  m_pSpines.reset();
  if (m_bGhost && g_pGhostWindow != nullptr) {
    g_pGhostWindow->Terminate();
    delete g_pGhostWindow;
    g_pGhostWindow = nullptr;
  }
}

void CDeformableMedia::Initialize(int bristleCount, TBristlePoint* bristles, double radius, double fanness,
                                  double roundness, double profileAmount, double length, double rigidity,
                                  double friction, int spineCount, int jointCount, SInt32 type, SInt32 profile) {
  m_dLength = m_dTheta = m_dPhi = m_dPsi = 0.0;
  m_dPos[0] = m_dPos[1] = m_dPos[2] = 0.0;
  // A radius of 10 gives a ring of about 14.14; Display divides by the same factor to get the
  // radius back.
  m_dRingRadius = radius * kSqrt2;
  m_lType = type;
  m_lProfile = profile;
  m_dFanness = fanness;
  m_dRoundness = roundness;
  m_dProfileAmount = profileAmount;
  m_dLengthFactor = length;
  m_dRigidity = rigidity;
  m_dFriction = friction;
  m_dSpineLength = length * radius;
  if (IsKnifeKind(type))
    InitializePaletteKnife(m_dRingRadius, m_dSpineLength, spineCount, jointCount);
  else
    InitializeBristleBrush(m_dRingRadius, m_dSpineLength, spineCount, jointCount);
  PlaceSpines(m_dPos, false);
  m_pTips = std::make_unique<CInterpolatedSpineTips>();
  m_pTips->Initialize(bristleCount, bristles, m_dRingRadius, m_dSpineLength, m_dFanness, m_dRoundness,
                      m_dProfileAmount, m_nSpines, jointCount, m_pSpines.get(), m_lType, m_lProfile);
  if (m_bGhost && g_pGhostWindow != nullptr)
    g_pGhostWindow->Initialize(static_cast<int>(2.0 * m_dSpineLength + m_dRingRadius));
}

void CDeformableMedia::InitializeBristleBrush(double R, double L, int spines, int joints) {
  m_nSpines = std::max(spines, 0);
  m_pSpines = std::make_unique<CSpine[]>(static_cast<size_t>(m_nSpines));
  if (m_nSpines == 0) return;
  // The ring: its step is only taken when there is a ring spine (one spine is the centre alone).
  const double polar = (1.0 - m_dFanness) * kPi / 2.0;
  double a = 0.0;
  for (int i = 0; i + 1 < m_nSpines; ++i) {
    // Five spines put four on the ring, at 90, 180, 270 and 360 degrees. With a single spine the
    // loop does not run, so the division by zero is never reached.
    a += kTwoPi / (m_nSpines - 1);
    // The ring spines sit at R / R = 1 of the radius (taken as 1 outright, so that R = 0 stays finite).
    const double c = glbFastTrig.cosLUT(a);
    const double nu = GetSpineNormalizedLength(m_lProfile, m_dProfileAmount, 1.0, c);
    m_pSpines[i].Initialize(R, c * R, glbFastTrig.sinLUT(a) * R, joints, L, nu, polar, m_dRigidity, m_dFriction,
                            m_lType);
  }
  const double nu = GetSpineNormalizedLength(m_lProfile, m_dProfileAmount, 0.0, 0.0);
  // The centre spine takes the last index, which GetCenterSpineTrans relies on, and its polar
  // angle is a right angle whatever the fanness.
  m_pSpines[m_nSpines - 1].Initialize(R, 0.0, 0.0, joints, L, nu, kHalfPi, m_dRigidity, m_dFriction, m_lType);
}

void CDeformableMedia::InitializePaletteKnife(double R, double L, int spines, int joints) {
  m_nSpines = std::max(spines, 0);
  m_pSpines = std::make_unique<CSpine[]>(static_cast<size_t>(m_nSpines));
  // The spines run from -R to R in equal steps, so five of them have u at -1, -0.5, 0, 0.5 and 1.
  double p = -R;
  for (int i = 0; i < m_nSpines; ++i) {
    // Where the spine sits along the blade, -1 to 1 (0 on a knife without width).
    const double u = R > 0.0 ? p / R : 0.0;
    // The blade fans out around its middle: a fanness of 0.2 gives 108 degrees at u = -1, 90 at 0
    // and 72 at 1.
    const double polar = kHalfPi - (m_dFanness * kPi / 2.0) * u;
    // Truncating u leaves a size of 1 where u reaches -1 or 1, the ends of the blade, and 0
    // between them.
    const double nu = GetSpineNormalizedLength(m_lProfile, m_dProfileAmount, std::fabs(std::trunc(u)), u);
    m_pSpines[i].Initialize(R, glbFastTrig.cosLUT(0.0) * p, glbFastTrig.sinLUT(0.0) * p, joints, L, nu, polar,
                            m_dRigidity, m_dFriction, m_lType);
    if (m_nSpines > 1) p += 2.0 * R / (m_nSpines - 1);
  }
}

void CDeformableMedia::GetTransfo(double (*M)[4], double length, double bearing, double tilt, double rotation) {
  // Tilt 1 is a quarter turn, and the bearing splits it between two axes. With tilt 0.5, bearing 0
  // gives alpha about 0 and beta about pi / 4; bearing 0.25 gives alpha about -pi / 4 and beta
  // about 0.
  const double alpha = glbFastTrig.cosLUT(kTwoPi * bearing + kHalfPi) * kHalfPi * tilt;
  const double beta = glbFastTrig.sinLUT(kTwoPi * bearing + kHalfPi) * kHalfPi * tilt;
  const double gamma = kTwoPi * rotation;
  // The joint transform with a single non-zero argument is that one matrix: T, Z, X or Y alone.
  double T[4][4], Z[4][4], X[4][4], Y[4][4];
  CJoint::GetTransfo(T, length, 0.0, 0.0, 0.0);
  CJoint::GetTransfo(Z, 0.0, 0.0, 0.0, gamma);
  CJoint::GetTransfo(X, 0.0, alpha, 0.0, 0.0);
  CJoint::GetTransfo(Y, 0.0, 0.0, beta, 0.0);
  Identity(M);
  CJoint::MultTransfo(M, T);
  CJoint::MultTransfo(M, Z);
  CJoint::MultTransfo(M, X);
  CJoint::MultTransfo(M, Y);
}

// Moves an angle, held as a fraction of a turn, by the share kappa towards v, the shorter way
// round. From 0.98 to 0.2 with kappa 0.1 the target counts as 1.2, so a becomes 1.002 and wraps to
// 0.002.
void CDeformableMedia::Follow(double& a, double v, double kappa) {
  if (std::fabs(v - a) < 0.5) {
    a = a + (v - a) * kappa;
    return;
  }
  if (a > v)
    a = a + (v - (a - 1.0)) * kappa;
  else
    a = a + ((v - 1.0) - a) * kappa;
  if (a > 1.0) a = a - 1.0;
  if (a < 0.0) a = a + 1.0;
}

void CDeformableMedia::PlaceSpines(const double* offset, bool optimize) {
  double M[4][4];
  GetTransfo(M, m_dLength, m_dTheta, m_dPhi, m_dPsi);
  for (int i = 0; i < m_nSpines; ++i) m_pSpines[i].Update(offset, M, optimize);
}

void CDeformableMedia::Update(const double* screenPos, double* pos, double bearing, double tilt, double rotation,
                              double displayScale, double damping, bool display, bool snap) {
  // 1. Orientation.
  if (snap) {
    m_dTheta = bearing;
    m_dPhi = tilt;
    m_dPsi = rotation;
  } else {
    const double kappa = 0.01 + (0.1 - 0.01) * static_cast<double>(engine_bdef().boost);
    Follow(m_dTheta, bearing, kappa);
    Follow(m_dPhi, tilt, kappa);
    Follow(m_dPsi, rotation, kappa);
  }
  const bool knife = IsKnifeKind(m_lType);
  // 2. A knife is lifted until no spine's first joint is below the canvas.
  if (knife) {
    // A trial placement without solving, to learn the heights. zmin starts at 0, so the knife can
    // be raised but not lowered; a lowest joint at -3 adds 3. The new height is also written into
    // the caller's pos.
    PlaceSpines(pos, false);
    double zmin = 0.0;
    for (int i = 0; i < m_nSpines; ++i)
      if (m_pSpines[i].m_nJoints > 0) zmin = std::min(zmin, m_pSpines[i].m_pJoints[0].m_dPos[2]);
    pos[2] = pos[2] - zmin;
  }
  // 3. Positions.
  Copy3(m_dPrevPos, m_dPos);
  // The old position has to be saved first: the bristle driver takes the step's travel from the
  // difference.
  Copy3(m_dPos, pos);
  Copy3(m_dPrevNeckPos, m_dNeckPos);
  Copy3(m_dPrevHandlePos, m_dHandlePos);
  // 4-6. Neck and handle, then moved to the brush position.
  double N[4][4], H[4][4];
  GetTransfo(N, 0.5 * m_dSpineLength, m_dTheta, m_dPhi, m_dPsi);
  Copy3(m_dNeckPos, N[3]);
  if (knife) {
    // A knife's handle is set at an eighth of a turn to its neck and then combined with the neck's
    // transform.
    CJoint::GetTransfo(H, 1.5 * m_dSpineLength, kPi / 4.0, 0.0, 0.0);
    CJoint::MultTransfo(H, N);
  } else {
    GetTransfo(H, 2.0 * m_dSpineLength, m_dTheta, m_dPhi, m_dPsi);
  }
  Copy3(m_dHandlePos, H[3]);
  for (int i = 0; i < 3; ++i) {
    m_dNeckPos[i] += pos[i];
    m_dHandlePos[i] += pos[i];
  }
  // 7-8. Spines, solved on their cadence, and the tips after them.
  PlaceSpines(m_dPos, true);
  if (m_pTips != nullptr) m_pTips->Update(m_nSpines, m_pSpines.get(), damping);
  // 9. Ghost.
  if (m_bGhost && g_pGhostWindow != nullptr) {
    g_pGhostWindow->Clear();
    if (display) Display(m_dPos, displayScale);
    g_pGhostWindow->Update(static_cast<int>(screenPos[0] - m_dSpineLength),
                           static_cast<int>(-screenPos[1] - m_dSpineLength));
  }
}

// Clears the pose but keeps the built spines and the shape values. The next Update copies the
// zeroed position into m_dPrevPos, so its travel is measured from the origin.
void CDeformableMedia::Reset() {
  m_dLength = m_dTheta = m_dPhi = m_dPsi = 0.0;
  m_dPos[0] = m_dPos[1] = m_dPos[2] = 0.0;
  PlaceSpines(m_dPos, false);
  for (int i = 0; i < m_nSpines; ++i) m_pSpines[i].m_nStep = 0;
}

void CDeformableMedia::Display(const double* origin, double scale) {
  if (g_pGhostWindow == nullptr) return;
  CMacGhostWindow& ghost = *g_pGhostWindow;
  const bool knife = IsKnifeKind(m_lType);
  // 1. Bristles: one spine is swept round the brush circle in 65 places (a hair short of 2 pi after 64
  // steps of pi / 32); otherwise every tip.
  if (m_nSpines == 1) {
    const double r = m_dRingRadius / kSqrt2;
    for (double a = 0.0; a < kTwoPi; a += 0.09817477042468103) {
      const double moved[4] = {origin[0] + std::cos(a) * r, origin[1] + std::sin(a) * r, origin[2], origin[3]};
      DisplaySpine(m_pSpines[0], moved, scale, false);
    }
  } else if (m_pTips != nullptr) {
    for (int j = 0; j < m_pTips->m_nTips; ++j) DisplayInterpolatedSpine(m_pTips->m_pTips[j], origin, scale);
  }
  // 2-3. Ferrule, turned towards the handle (flat brushes by their rotation).
  const double d[3] = {m_dHandlePos[0] - m_dPos[0], m_dHandlePos[1] - m_dPos[1], m_dHandlePos[2] - m_dPos[2]};
  if (!knife) {
    const bool flat = IsFlatKind(m_lType);
    const double w = m_dRingRadius * scale;
    // The ferrule is foreshortened by the handle's height: a handle two spine lengths up gives h =
    // w, one length up gives half of w.
    double h = m_dRingRadius * d[2] / (2.0 * m_dSpineLength) * scale;
    if (!flat) h *= m_dRoundness;
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    double angle = 0.0;
    // A handle straight above the root has no direction in the plane, and l would be a zero
    // divisor.
    if (l != 0.0) {
      if (flat) {
        angle = m_dPsi * kTwoPi;
      } else {
        // acos covers half a turn and the y comparison supplies the side: a handle towards +y ends
        // at 0, towards -x at pi / 2 and towards +x at 3 pi / 2.
        angle = kPi - std::acos(d[0] / l);
        if (m_dPos[1] < m_dHandlePos[1]) angle = -angle;
        angle += kHalfPi;
      }
    }
    ghost.DrawFerule(static_cast<float>((m_dPos[0] - origin[0]) - w / 2.0),
                     static_cast<float>((m_dPos[1] - origin[1]) - h / 2.0), static_cast<float>(0.1 * d[0]),
                     static_cast<float>(0.1 * d[1]), static_cast<float>(w), static_cast<float>(h),
                     static_cast<float>(angle));
  }
  // 4. Handle: a knife's bends at the neck.
  if (knife) {
    ghost.DrawHandle(GhostPoint(m_dPos, origin, scale), GhostPoint(m_dNeckPos, origin, scale));
    ghost.DrawHandle(GhostPoint(m_dNeckPos, origin, scale), GhostPoint(m_dHandlePos, origin, scale));
  } else {
    const double from[2] = {m_dPos[0] + 0.1 * d[0], m_dPos[1] + 0.1 * d[1]};
    ghost.DrawHandle(GhostPoint(from, origin, scale), GhostPoint(m_dHandlePos, origin, scale));
  }
  // 5. The solved spines in red.
  for (int i = 0; i < m_nSpines; ++i) DisplaySpine(m_pSpines[i], origin, scale, true);
}

void CDeformableMedia::GetSpineTipPos(int i, double* out) const {
  const CSpine& s = m_pSpines[i];
  // Without joints the spine's own position stands in for the tip. The index i is not checked and
  // must be below m_nSpines.
  const double* p = s.m_nJoints > 0 ? s.m_pJoints[s.m_nJoints - 1].m_dPos : s.m_dPos;
  for (int k = 0; k < 4; ++k) out[k] = p[k];
}

void CDeformableMedia::GetInterpolatedSpineTipPos(int j, double* out) const {
  const CInterpolatedSpine& s = m_pTips->m_pTips[j];
  const double* p = s.m_nJoints > 0 ? s.m_pJoints[s.m_nJoints - 1].m_dPos : s.m_dPos;
  for (int k = 0; k < 4; ++k) out[k] = p[k];
}

double CDeformableMedia::GetInterpolatedSpineProfile(int j) const { return m_pTips->m_pTips[j].m_dNormalizedLength; }

// Gives how far the mean tip lies from the root in x and y. Tips at x 12, 14 and 16 over a root at
// 10 give dx = 4. Both results are 0 when there are no tips, spines or joints.
void CDeformableMedia::GetCenterSpineTrans(double& dx, double& dy) const {
  dx = dy = 0.0;
  if (m_pTips == nullptr || m_pTips->m_nTips <= 0 || m_nSpines <= 0) return;
  const int k = m_pSpines[m_nSpines - 1].m_nJoints - 1;
  if (k < 0) return;
  double sx = 0.0, sy = 0.0;
  for (int j = 0; j < m_pTips->m_nTips; ++j) {
    const CInterpolatedSpine& s = m_pTips->m_pTips[j];
    // A tip without joint k ends the search with both offsets still 0 rather than a partial mean.
    if (k >= s.m_nJoints) return;
    sx += s.m_pJoints[k].m_dPos[0];
    sy += s.m_pJoints[k].m_dPos[1];
  }
  dx = sx / m_pTips->m_nTips - m_dPos[0];
  dy = sy / m_pTips->m_nTips - m_dPos[1];
}

void DisplaySpine(const CSpine& spine, const double* origin, double scale, bool red) {
  // The member pointer picks the line style; a spine without joints draws nothing, since its chain
  // has no segments.
  DrawChain(spine, spine.m_pJoints.get(), spine.m_nJoints, origin, scale,
            red ? &CMacGhostWindow::DrawRedLine : &CMacGhostWindow::DrawBristle);
}

void DisplayInterpolatedSpine(const CInterpolatedSpine& spine, const double* origin, double scale) {
  DrawChain(spine, spine.m_pJoints.get(), spine.m_nJoints, origin, scale,
            IsKnifeKind(spine.m_lType) ? &CMacGhostWindow::DrawBlade : &CMacGhostWindow::DrawBristle);
}
