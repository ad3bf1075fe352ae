// The deformable-media driver of the dab brushes: the second base of every bitmap brush, and an object of
// the stroke engine of its own for the dab brushes that are not computed. With deformable media in use
// every stroke point steps a simulated brush body of one spine of three joints, and the point is moved to
// where the spine's tip has gone, so the dab lands where the simulated brush touches the canvas.
#pragma once

#include <memory>

#include "engine/foundation/types.h"
#include "engine/media/deformable/deformable_brush.h"

struct BrushTrackingState;

class CDeformableBitmapBrush : public CDeformableBrush {
 public:
  CDeformableBitmapBrush() = default;
  ~CDeformableBitmapBrush() override = default;

  // Builds the media for the definition's values unless media built for the same values exist.
  void InitializeDeformableMedia(SInt32 dab_type, SInt32 oil_profile, double fanness, double roundness,
                                 double profile, double length, double rigidity, double friction, double height_min);
  // One media step to the state's point, which then moves to the spine's tip; a null state is a settling
  // step with the brush lifted, which touches no point. `snap` sets the brush's angles outright.
  void UpdateDeformableMedia(BrushTrackingState* state, bool snap);
  // Frees the media and the spine-tip array; safe when there are none.
  void TerminateDeformableMedia();

  std::unique_ptr<double[]> m_pSpineTip;  // m_nSpines rows of (x, y, z, w)
};
