// The deformable-media driver of the bristle brushes: the second base of every bristle brush (and so of the
// spray, knife and blend brushes). With deformable media in use the brush's strokes go through it: every
// stroke point steps a simulated brush body of five spines of three joints, whose interpolated tips
// become the bristles' tips (pushed outward by the splay) and whose heights above the canvas give each
// bristle's contact, the factor on its opacity.
//
// Painting lags the pen: the stroke's first point only places the lifted brush, the first next point only
// moves it, and the brush paints its first point (through PaintFirstPoint) at the second next point and
// its steps (PaintNextPoint) from the third. A stroke of a single point paints one settled dab at its end;
// a stroke of two points paints nothing. Over the first m_nRamp points of a stroke (50 at "boost" 0, 10
// at "boost" 1) the pressure and the splay's growth rise with the square of the step; a ramp of 0 or less
// counts as complete.
#pragma once

#include <memory>

#include "engine/foundation/toolbox/engine_rect.h"
#include "engine/foundation/types.h"
#include "engine/media/deformable/deformable_brush.h"

struct BrushTrackingState;
struct TSpeckleDef;

class CDeformableBristleBrush : public CDeformableBrush {
 public:
  CDeformableBristleBrush() = default;
  ~CDeformableBristleBrush() override = default;
  // The owning brush's own first point and step: the driver paints through them.
  virtual void PaintFirstPoint(BrushTrackingState* prev, BrushTrackingState* cur) = 0;
  virtual void PaintNextPoint(BrushTrackingState* prev, BrushTrackingState* cur, bool flag, CRect& dirty) = 0;

  // Builds the media for the bristle set and the definition's values, unless media built for the same
  // values (and the same bristle count) exist.
  void InitializeDeformableMedia(TSpeckleDef set, SInt32 dab_type, SInt32 oil_profile, double fanness,
                                 double roundness, double profile, double length, double rigidity, double friction,
                                 double height_min);
  // Frees the media and the tip arrays; safe when there are none.
  void TerminateDeformableMedia();
  // The stroke protocol (see above). The first point keeps a copy of cur and sets cur's pressure to 0.
  void DeformableMediaFirstPoint(TSpeckleDef set, BrushTrackingState* cur);
  void DeformableMediaNextPoint(TSpeckleDef set, BrushTrackingState* prev, BrushTrackingState* cur, bool flag,
                                CRect& dirty);
  void DeformableMediaEndStroke(TSpeckleDef set, CRect& dirty);
  // One media step to the state's point (null: a settling step with the brush lifted), then every
  // bristle's tip (x1, y1) and contact from the media.
  void UpdateDeformableMedia(TSpeckleDef set, BrushTrackingState* state, bool snap);
  // Hands the host's bristle ghost no outline.
  void SetGhostConvexHull(TSpeckleDef set);

  SInt32 m_nTips = 0;
  std::unique_ptr<double[]> m_pTipPos;      // m_nTips rows of (x, y, z, w)
  std::unique_ptr<double[]> m_pTipProfile;  // m_nTips length profile values
  double m_dOffsetX = 0.0;
  double m_dOffsetY = 0.0;
  double m_dSplay = 0.0;

  // The factor on the pressure and on the splay's growth: m_nStrokeStep^2 / m_nRamp^2 while the ramp runs
  // (step <= ramp), else 1; a ramp of 0 or less counts as complete (1).
  double RampFactor() const;
};
