// The deformable-media driver of the bristle brushes: the second base of every bristle brush. With
// deformable media in use it moves the bristle tips by a simulated brush body and paints through the
// brush's PaintFirstPoint and PaintNextPoint. Until the deformable media are built the driver is inert:
// it sets nothing up and its steps paint nothing.
#pragma once

#include "engine/foundation/toolbox/engine_rect.h"
#include "engine/foundation/types.h"

struct BrushTrackingState;
struct TSpeckleDef;

class CDeformableBristleBrush {
 public:
  CDeformableBristleBrush() = default;
  virtual ~CDeformableBristleBrush() = default;
  virtual void PaintFirstPoint(BrushTrackingState*, BrushTrackingState*) {}
  virtual void PaintNextPoint(BrushTrackingState*, BrushTrackingState*, bool, CRect&) {}

  void InitializeDeformableMedia(TSpeckleDef, SInt32 dab_type, double oil_profile, double fanness, double roundness,
                                 double profile, double length, double rigidity, double friction, double height_min);
  void TerminateDeformableMedia();
  void DeformableMediaFirstPoint(TSpeckleDef, BrushTrackingState* cur);
  void DeformableMediaNextPoint(TSpeckleDef, BrushTrackingState* prev, BrushTrackingState* cur, bool flag,
                                CRect& dirty);
  void DeformableMediaEndStroke(TSpeckleDef, CRect& dirty);
  void UpdateDeformableMedia(TSpeckleDef, BrushTrackingState* cur, bool flag);
};
