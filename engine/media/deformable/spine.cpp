#include "engine/media/deformable/spine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/media/deformable/fast_trig_lut.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kThreeQuarterPi = 2.356194490192345;
constexpr double kHalfPi = 1.5707963267948966;
// Solutions are wrapped by the library's turn, not the table's.
constexpr double kLibraryTurn = 6.283185307179586;
// The pull's range is pi/32 at boost 0 and pi/16 at boost 1.
constexpr double kPullRangeLow = 0.09817477042468103;
constexpr double kPullRangeHigh = 0.19634954084936207;
// A joint whose previous height is below this touches the canvas.
constexpr double kContactHeight = 0.01;

void SetIdentity(double (*M)[4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) M[r][c] = r == c ? 1.0 : 0.0;
}

void CopyTransfo(double (*to)[4], const double (*from)[4]) { std::memcpy(to, from, sizeof(double[4][4])); }

// The angle between a direction turned by d1 about one axis and d2 about another and its rest direction.
double BendAngle(double d1, double d2) { return std::acos(glbFastTrig.cosLUT(d1) * glbFastTrig.cosLUT(d2)); }
// The same by the library cosine, for the energy the solver differentiates.
double SmoothBendAngle(double d1, double d2) { return std::acos(std::cos(d1) * std::cos(d2)); }

}  // namespace

bool IsKnifeKind(SInt32 type) {
  return type == kDabPaletteKnife || type == kDabLiquidInkPaletteKnife || type == kDabWaterColorPaletteKnife;
}

bool IsFlatKind(SInt32 type) {
  return type == kDabFlat || type == kDabLiquidInkFlat || type == kDabWaterColorFlat || type == kDabBlendFlat;
}

// ---------------------------------------------------------------------------------------------------
// Joints

CJoint::CJoint()
    : m_dPos{0.0, 0.0, 0.0, 1.0},
      m_dPrevPos{0.0, 0.0, 0.0, 1.0},
      m_dLength(0.0),
      m_dTheta(0.0),
      m_dPhi(0.0),
      m_dPsi(0.0),
      m_dRestTheta(0.0),
      m_dRestPhi(0.0),
      m_dRestPsi(0.0),
      m_dStiffness(0.0) {}

void CJoint::Initialize(double length, double theta, double phi, double psi, double stiffness) {
  m_dLength = length;
  m_dTheta = m_dRestTheta = theta;
  m_dPhi = m_dRestPhi = phi;
  m_dPsi = m_dRestPsi = psi;
  m_dStiffness = stiffness;
}

void CJoint::Update(const double* offset, const double (*M)[4]) {
  for (int k = 0; k < 3; ++k) {
    m_dPrevPos[k] = m_dPos[k];
    m_dPos[k] = M[3][k] + offset[k];
  }
}

void CJoint::MultTransfo(double (*P)[4], const double (*Q)[4]) {
  double product[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += P[r][k] * Q[k][c];
      product[r][c] = sum;
    }
  CopyTransfo(P, product);
}

namespace {

// The cosines and sines a transform is built from: the table for placing joints, the library for the
// solver, whose finite-difference steps (1e-8 rad) are far below the table's resolution (9.6e-5 rad)
// and would otherwise see every energy and constraint as flat.
struct TableTrig {
  static double Cos(double a) { return glbFastTrig.cosLUT(a); }
  static double Sin(double a) { return glbFastTrig.sinLUT(a); }
};
struct LibraryTrig {
  static double Cos(double a) { return std::cos(a); }
  static double Sin(double a) { return std::sin(a); }
};

// M = T X Y Z written out: T shifts by `length` along z, X, Y and Z turn about x by theta, y by phi and z
// by psi. Each element is the sum of the non-zero products of the four-fold matrix product, in its order,
// so the values are those of multiplying the four matrices out.
template <class Trig>
void MakeTransfo(double (*M)[4], double length, double theta, double phi, double psi) {
  const double ct = Trig::Cos(theta), st = Trig::Sin(theta);
  const double cp = Trig::Cos(phi), sp = Trig::Sin(phi);
  const double cs = Trig::Cos(psi), ss = Trig::Sin(psi);
  // Rows of T X Y (the last column is (0, 0, 0, 1)).
  const double a1 = st * sp, c1 = st * cp;                  // row 1: (a1, ct, c1)
  const double a2 = ct * sp, c2 = ct * cp;                  // row 2: (a2, -st, c2)
  const double lc = length * ct, ls = length * st;
  const double a3 = lc * sp, c3 = lc * cp;                  // row 3: (a3, -ls, c3)
  M[0][0] = cp * cs;
  M[0][1] = cp * ss;
  M[0][2] = -sp;
  M[1][0] = a1 * cs - ct * ss;
  M[1][1] = a1 * ss + ct * cs;
  M[1][2] = c1;
  M[2][0] = a2 * cs + st * ss;
  M[2][1] = a2 * ss - st * cs;
  M[2][2] = c2;
  M[3][0] = a3 * cs + ls * ss;
  M[3][1] = a3 * ss - ls * cs;
  M[3][2] = c3;
  M[0][3] = M[1][3] = M[2][3] = 0.0;
  M[3][3] = 1.0;
}

}  // namespace

void CJoint::GetTransfo(double (*M)[4], double length, double theta, double phi, double psi) {
  MakeTransfo<TableTrig>(M, length, theta, phi, psi);
}

double CJoint::Norm(int n, const double* v) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += v[i] * v[i];
  return std::sqrt(sum);
}

void LayOutSpine(CJoint& root, CJoint* joints, int n, double R, double x, double y, double length, double polar,
                 double rigidity, bool stiff, SInt32 type) {
  const bool knife = IsKnifeKind(type);
  const double reach = std::sqrt(x * x + y * y);
  if (knife) {
    root.m_dLength = x < 0.0 ? -reach : reach;
    root.m_dTheta = x < 0.0 ? kQuarterPi : kThreeQuarterPi;
    root.m_dPhi = kQuarterPi;
    root.m_dPsi = -kHalfPi;
  } else {
    root.m_dLength = reach;
    root.m_dTheta = kHalfPi;
    root.m_dPhi = 0.0;
    root.m_dPsi = reach > 0.0 ? std::atan(y / x) + (x < 0.0 ? kPi : 0.0) : 0.0;
  }

  double S = 0.0;
  for (int i = 0; i < n; ++i) S += n - i;
  // A knife's blade narrows away from its centre; a knife of no width keeps its segments.
  const double knifeScale = knife && R > 0.0 ? 1.0 - std::fabs(std::trunc(x)) / R : 1.0;
  for (int i = 0; i < n; ++i) {
    double segment = (n - i) * length / S;
    double theta = 0.0;
    if (knife) {
      segment *= knifeScale;
      if (i == 0) theta = x < 0.0 ? kThreeQuarterPi : kQuarterPi;
    } else if (i == 0) {
      theta = polar;
    }
    const double stiffness =
        stiff ? 10.0 * ((n - i) * std::pow(5.0, (n - i) * rigidity)) / (n * std::pow(5.0, n * rigidity)) : 0.0;
    joints[i].Initialize(segment, theta, 0.0, 0.0, stiffness);
  }
}

void PlaceJoints(CJoint* joints, int n, const double (*T0)[4], const double* offset) {
  double T[4][4];
  CopyTransfo(T, T0);
  for (int i = 0; i < n; ++i) {
    CJoint& joint = joints[i];
    double J[4][4];
    CJoint::GetTransfo(J, joint.m_dLength, joint.m_dTheta, joint.m_dPhi, joint.m_dPsi);
    CJoint::MultTransfo(J, T);
    joint.Update(offset, J);
    CopyTransfo(T, J);
  }
}

// ---------------------------------------------------------------------------------------------------
// Spines

CSpine::CSpine()
    : m_dRootOffset{0.0, 0.0, 0.0, 1.0},
      m_dMediaTransfo{},
      m_dRootTransfo{},
      m_dSpineLength(0.0),
      m_dNormalizedLength(0.0),
      m_nJoints(0),
      m_dFriction(0.0),
      m_lType(kDabCamelHair),
      m_nStep(0),
      m_nOptimizePeriod(0) {
  SetIdentity(m_dMediaTransfo);
  SetIdentity(m_dRootTransfo);
}

CSpine::~CSpine() { CSqp::Terminate(); }

void CSpine::Initialize(double R, double x, double y, int n, double length, double normalizedLength, double polar,
                        double rigidity, double friction, SInt32 type) {
  n = std::max(n, 0);
  m_dSpineLength = length;
  m_dNormalizedLength = normalizedLength;
  m_nJoints = n;
  m_pJoints = std::make_unique<CJoint[]>(n);
  m_pX = std::make_unique<double[]>(2 * size_t(n));  // zeros: a knife's second half is never loaded
  LayOutSpine(*this, m_pJoints.get(), n, R, x, y, length, polar, rigidity, true, type);
  m_dFriction = (friction + 0.25) * 0.05;
  m_lType = type;
  CSqp::Initialize(2 * n, 0, n, 20, 0.0001);

  // Solve period: about every b-th update at boost 0, every a-th at boost 1. Boosts above 1 can make the
  // formula negative, where the step count would never match it again: such a spine solves every update.
  const BrushDefinition& brush = engine_bdef();
  const float radius = brush.radius;
  const float boost = brush.boost;
  const float a = radius / 5 >= 5 ? radius / 5 : 5;
  const float b = radius >= 25 ? radius : 25;
  const float period = (a - b) * boost + b;
  m_nOptimizePeriod = period >= 1.0f ? static_cast<SInt32>(std::min(period, 1.0e9f)) : 0;
}

void CSpine::Update(const double* offset, const double (*M)[4], bool optimize) {
  std::copy(offset, offset + 4, m_dRootOffset);
  CopyTransfo(m_dMediaTransfo, M);
  GetTransfo(m_dRootTransfo, m_dLength, m_dTheta, m_dPhi, m_dPsi);
  MultTransfo(m_dRootTransfo, m_dMediaTransfo);
  CJoint::Update(m_dRootOffset, m_dRootTransfo);
  UpdateJoints();
  if (optimize) {
    Optimize();
    UpdateJoints();
  }
}

void CSpine::UpdateJoints() { PlaceJoints(m_pJoints.get(), m_nJoints, m_dRootTransfo, m_dRootOffset); }

double& CSpine::Variable(int v) {
  const int n = m_nJoints;
  if (IsKnifeKind(m_lType)) return v == 0 ? m_pJoints[0].m_dPsi : m_pJoints[v].m_dPhi;
  if (v < n) return m_pJoints[v].m_dTheta;
  return v == n ? m_pJoints[0].m_dPsi : m_pJoints[v - n].m_dPhi;
}

void CSpine::AnglesAt(const double* x, int i, double& theta, double& phi, double& psi) const {
  const CJoint& joint = m_pJoints[i];
  theta = joint.m_dTheta;
  phi = joint.m_dPhi;
  psi = joint.m_dPsi;
  if (IsKnifeKind(m_lType)) {
    (i == 0 ? psi : phi) = x[i];
  } else {
    theta = x[i];
    (i == 0 ? psi : phi) = x[m_nJoints + i];
  }
}

void CSpine::Optimize() {
  const int n = m_nJoints;
  const bool knife = IsKnifeKind(m_lType);
  const int count = knife ? n : 2 * n;
  double* x = m_pX.get();
  for (int v = 0; v < count; ++v) x[v] = Variable(v);

  if (m_nStep == 0 && Sqp(x)) {
    const double range = kPullRangeLow + (kPullRangeHigh - kPullRangeLow) * engine_bdef().boost;
    auto pull = [&](int v) {
      double& angle = Variable(v);
      const double target = std::fmod(x[v], kLibraryTurn);
      double w = 1.0 - std::fabs(target - angle) / range;
      if (w < 0.1) w = 0.1;
      angle += (target - angle) * w;
    };
    for (int i = 0; i < n; ++i) {
      pull(i);
      if (!knife) pull(n + i);
    }
  }
  m_nStep = m_nStep >= m_nOptimizePeriod ? 0 : m_nStep + 1;
}

void CSpine::SpineConstraints(const double* x, double* c) {
  double T[4][4];
  CopyTransfo(T, m_dRootTransfo);
  for (int i = 0; i < m_nJoints; ++i) {
    CJoint& joint = m_pJoints[i];
    double theta, phi, psi;
    AnglesAt(x, i, theta, phi, psi);
    double J[4][4];
    MakeTransfo<LibraryTrig>(J, joint.m_dLength, theta, phi, psi);
    MultTransfo(J, T);
    c[i] = -(J[3][2] + m_dRootOffset[2]);
    for (int k = 0; k < 3; ++k) joint.m_dPos[k] = J[3][k] + m_dRootOffset[k];
    CopyTransfo(T, J);
  }
}

void CSpine::SpringEnergy(const double* x, double& e) const {
  const int n = m_nJoints;
  const bool knife = IsKnifeKind(m_lType);
  e = 0.0;
  for (int i = 0; i < n; ++i) {
    const CJoint& joint = m_pJoints[i];
    // The rest value of the angle the second variable of the joint stands for.
    const double rest = i == 0 ? m_pJoints[0].m_dRestPsi : joint.m_dRestPhi;
    const double d = knife ? x[i] - rest : SmoothBendAngle(x[i] - joint.m_dRestTheta, x[n + i] - rest);
    e += 0.5 * joint.m_dStiffness * d * d;
  }
}

void CSpine::FrictionEnergy(const double*, double& e) const {
  const bool knife = IsKnifeKind(m_lType);
  e = 0.0;
  double bent = 0.0;  // stiffness-weighted bend accumulated from the root
  for (int i = 1; i < m_nJoints; ++i) {
    const CJoint& joint = m_pJoints[i];
    const double bend = knife ? (joint.m_dPhi - joint.m_dRestPhi) / kPi
                              : BendAngle(joint.m_dTheta - joint.m_dRestTheta, joint.m_dPhi - joint.m_dRestPhi) / kPi;
    bent += joint.m_dStiffness * bend;
    if (!(joint.m_dPrevPos[2] < kContactHeight)) continue;

    const double slide[3] = {joint.m_dPos[0] - joint.m_dPrevPos[0], joint.m_dPos[1] - joint.m_dPrevPos[1],
                             joint.m_dPos[2] - joint.m_dPrevPos[2]};
    const double v = Norm(3, slide);
    const CJoint& parent = m_pJoints[i - 1];
    double d[3] = {parent.m_dPrevPos[0] - joint.m_dPrevPos[0], parent.m_dPrevPos[1] - joint.m_dPrevPos[1],
                   parent.m_dPrevPos[2] - joint.m_dPrevPos[2]};
    const double l = Norm(3, d);
    double along = 0.0;
    if (l > 0.001) {
      for (double& component : d) component /= l;
      along = m_dMediaTransfo[2][0] * d[0] + m_dMediaTransfo[2][1] * d[1] + m_dMediaTransfo[2][2] * d[2];
    }
    const double h = std::sqrt(d[0] * d[0] + d[1] * d[1]) * bent;
    e += (1.0 - along) * m_dFriction * h * v;
  }
}

void CSpine::SpineEnergy(const double* x, double& e) const {
  double spring = 0.0, friction = 0.0;
  SpringEnergy(x, spring);
  FrictionEnergy(x, friction);
  e = spring + friction;
}

void CSpine::ObjectiveFunction(double& f, double* c, const double* x) {
  SpineConstraints(x, c);
  SpineEnergy(x, f);
}

// ---------------------------------------------------------------------------------------------------
// Length profile

double GetSpineNormalizedLength(SInt32 mode, double amount, double r, double) {
  const double u = 1.0 - r;
  const double keep = 1.0 - amount;
  switch (mode) {
    case 1:
      return keep + amount * (u * u);
    case 2:
      return keep + amount * (3.0 * u * u - 2.0 * u * u * u);
    case 3:
      return keep + amount * u;
    case 4:
      return keep + amount * (1.0 - r * r);
    case 8: {
      if (u >= 0.25) return 1.0;
      const double t = 1.0 - u / 0.25;
      return keep + amount * (1.0 - t * t);
    }
    case 9:
      return std::sin(10.0 * kPi * u) * (keep + amount * u);
    case 10:
      return std::sin(10.0 * kPi * u);
    default:
      return 1.0;
  }
}
