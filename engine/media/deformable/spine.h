// The body of a deformable brush or palette knife: joints, and spines solved by spring and friction
// energy under the constraint that no joint goes below the canvas.
//
// A spine is a chain of joints hanging from a root joint on the brush. Lengths, positions and angles are
// doubles (radians); a transform is a row-major double[4][4] in the row-vector convention (a point p maps
// to p M; row 3 holds the translation); positions are (x, y, z, w) with w = 1. The canvas surface is
// z = 0. The joints are placed with the cosines and sines of `glbFastTrig`. The problem the solver sees
// (the constraints and the spring energy) uses the library functions instead: the solver differentiates
// it with steps of 1e-8 rad, far below the table's resolution of 9.6e-5 rad, and through the table every
// such step would see a flat problem and the spine would never bend.
//
// Two groups of dab types change the model: the knife kinds bend one angle per joint and lay their root
// from the knife's edge; the flat kinds only change the tip layout (interpolated_spine_tips.h).
#pragma once

#include <memory>

#include "engine/foundation/types.h"
#include "engine/media/deformable/sqp_optimizer.h"

// Dab types 7, 16 and 21 (the palette knives).
bool IsKnifeKind(SInt32 type);
// Dab types 6, 15, 20 and 25 (the flat brushes).
bool IsFlatKind(SInt32 type);

class CJoint {
 public:
  // At the origin (0, 0, 0, 1), length, angles and stiffness 0.
  CJoint();

  // Sets the length, the three current angles, the rest angles to the same three and the stiffness.
  void Initialize(double length, double theta, double phi, double psi, double stiffness);
  // m_dPrevPos <- m_dPos, then m_dPos <- M's translation row + offset (x, y, z; w untouched).
  void Update(const double* offset, const double (*M)[4]);

  // P <- P Q.
  static void MultTransfo(double (*P)[4], const double (*Q)[4]);
  // M = T X Y Z: a shift of `length` along z, then turns about x by theta, y by phi and z by psi.
  static void GetTransfo(double (*M)[4], double length, double theta, double phi, double psi);
  // Euclidean length of the n values at v.
  static double Norm(int n, const double* v);

  double m_dPos[4];
  double m_dPrevPos[4];
  double m_dLength;
  double m_dTheta, m_dPhi, m_dPsi;
  double m_dRestTheta, m_dRestPhi, m_dRestPsi;
  double m_dStiffness;
};

// Lays out a root joint and its n joints for a root at (x, y) in brush coordinates of a brush of ring
// radius R: the root's length and current angles, and each joint's length (shortening linearly towards
// the tip, together `length`), first angle and, when `stiff`, spring constant of `rigidity` (else 0).
// A knife's segments shrink with the root's distance from the knife's centre, 1 - |trunc(x)| / R, and
// keep their length when R is not above 0.
void LayOutSpine(CJoint& root, CJoint* joints, int n, double R, double x, double y, double length, double polar,
                 double rigidity, bool stiff, SInt32 type);
// Places each joint in its parent's frame, starting from T0: J_i = GetTransfo(joint i) T_{i-1}, joint i
// takes J_i's translation + offset.
void PlaceJoints(CJoint* joints, int n, const double (*T0)[4], const double* offset);

class CSpine : public CJoint, private CSqp {
 public:
  CSpine();
  ~CSpine() override;

  // Builds the spine for a root at (x, y) in brush coordinates of a brush of ring radius R: n joints of
  // total `length`, the root's length and angles, spring constants from `rigidity` (10 at the root), the
  // friction coefficient, the solver (2n variables, n inequalities, 20 iterations, tolerance 0.0001) and
  // the solve period from the current brush's "radius" and "boost". m_nStep is not reset.
  void Initialize(double R, double x, double y, int n, double length, double normalizedLength, double polar,
                  double rigidity, double friction, SInt32 type);
  // Places the spine for the brush position `offset` (4 values) and the brush transform M; when
  // `optimize`, solves (on the solve cadence) and places it again.
  void Update(const double* offset, const double (*M)[4], bool optimize);
  // Places the joints from m_dRootTransfo and m_dRootOffset.
  void UpdateJoints();
  // One optimising update: solves when m_nStep is 0 and pulls the angles towards the solution (a small
  // change almost whole, a large one by a tenth); then advances m_nStep, wrapping after
  // m_nOptimizePeriod. A failed solve leaves the angles.
  void Optimize();
  // c[i] = -(height of joint i) for the angles in x (library trigonometry); also moves the joints there
  // (not m_dPrevPos).
  void SpineConstraints(const double* x, double* c);
  // Sum of k_i d_i^2 / 2 over the joints, d_i the bend from rest of the angles in x (library cosine).
  void SpringEnergy(const double* x, double& e) const;
  // Reads the joint positions SpineConstraints has just written and the joints' current angles.
  void FrictionEnergy(const double* x, double& e) const;
  void SpineEnergy(const double* x, double& e) const;
  // SpineConstraints, then SpineEnergy.
  void ObjectiveFunction(double& f, double* c, const double* x) override;

  double m_dRootOffset[4];
  double m_dMediaTransfo[4][4];
  double m_dRootTransfo[4][4];
  double m_dSpineLength;
  double m_dNormalizedLength;
  SInt32 m_nJoints;
  std::unique_ptr<CJoint[]> m_pJoints;
  std::unique_ptr<double[]> m_pX;  // 2n solver variables
  double m_dFriction;
  SInt32 m_lType;
  SInt32 m_nStep;
  SInt32 m_nOptimizePeriod;

 private:
  // The joint angles the solver varies, in variable order: n for knife kinds, 2n for the others.
  double& Variable(int v);
  // Joint i's angles with the solver's variables x in place of the joint's own.
  void AnglesAt(const double* x, int i, double& theta, double& phi, double& psi) const;
};

// The length profile of a spine at distance r (0 at the centre, 1 at the rim) for a profile mode and an
// amount: modes 1 to 4, 8, 9 and 10 shape it (9 and 10 can be negative), every other mode gives 1.
// The fourth argument is not read.
double GetSpineNormalizedLength(SInt32 mode, double amount, double r, double);
