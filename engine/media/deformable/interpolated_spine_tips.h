// One interpolated spine per bristle of a deformable bristle brush. An interpolated spine is laid out
// once from the bristle's offset; afterwards its root and joints are fixed weighted blends of the solved
// spines (weights from `glbDeformableMedia` by where the bristle sits in the brush), and its tip is drawn
// towards the centre spine's tip by a damping factor.
#pragma once

#include <memory>

#include "engine/foundation/types.h"
#include "engine/media/deformable/spine.h"
#include "engine/media/deformable/sqp_optimizer.h"

struct TBristlePoint;

class CInterpolatedSpine : public CJoint {
 public:
  CInterpolatedSpine();
  virtual ~CInterpolatedSpine();

  // Lays out the root and n joints as a solved spine would be (without stiffness) for a root at (x, y)
  // of a brush of ring radius R.
  void Initialize(double R, double x, double y, int n, double length, double normalizedLength, double polar,
                  SInt32 type);
  // Places the spine in brush coordinates (root frame, zero offset); used at set-up only.
  void Update();
  void UpdateJoints();

  double m_dTransfo[4][4];
  double m_dSpineLength;
  double m_dNormalizedLength;
  double m_dX, m_dY;
  SInt32 m_nJoints;
  std::unique_ptr<CJoint[]> m_pJoints;
  SInt32 m_lType;
};

class CInterpolatedSpineTips : public CSqp {
 public:
  CInterpolatedSpineTips();
  ~CInterpolatedSpineTips() override;

  // Lays out one interpolated spine per bristle (offsets dx, dy of `bristles`) for a brush of ring radius
  // R and reads each one's weights of the `spines` solved spines at `spineArray` (kept, not owned).
  // Only five weights exist per point: spines beyond the fifth weigh 0.
  void Initialize(int tips, TBristlePoint* bristles, double R, double length, double fanness, double roundness,
                  double profileAmount, int spines, int joints, CSpine* spineArray, SInt32 type, SInt32 profile);
  // UpdateRoot, UpdateJoints, ApplyDamping.
  void Update(int spines, CSpine* spineArray, double damping);
  // Each tip's root position (4 values) <- its weighted sum of the spines' root positions.
  void UpdateRoot(int spines, CSpine* spineArray);
  // Each tip joint's position <- the weighted sum of the spines' joints of the same index (joints every
  // tip and spine has); previous positions stay.
  void UpdateJoints(int spines, CSpine* spineArray);
  // Moves each tip's joint of the centre spine's last index towards that joint in x and y:
  // (x - c) d + c. d = 1 leaves the tips, d = 0 gathers them on the centre spine's tip.
  void ApplyDamping(double d);
  // The weights problem of the tip set: the solved spines' first joints as the points, m_dQuery as the
  // query (see CWeightsGrid::ObjectiveFunction). Never solved by the system.
  void ObjectiveFunction(double& f, double* c, const double* w) override;

  SInt32 m_nTips;
  std::unique_ptr<CInterpolatedSpine[]> m_pTips;
  std::unique_ptr<double[]> m_pWeights;  // m_nTips rows of m_nSpines
  SInt32 m_nSpines;
  CSpine* m_pSpines;
  double m_dQuery[4];
  SInt32 m_lType;
  SInt32 m_lProfile;
};
