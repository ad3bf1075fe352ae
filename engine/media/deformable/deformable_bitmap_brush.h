// The deformable-media state of one stroke of a bitmap brush.
#pragma once

struct BrushTrackingState;

class CDeformableBitmapBrush {
 public:
  CDeformableBitmapBrush() = default;
  virtual ~CDeformableBitmapBrush() = default;
  // Prepares the media for the dab type, the oil profile and the seven shape values.
  void InitializeDeformableMedia(long dab_type, long profile, double fanness, double roundness, double profile_value,
                                 double length, double rigidity, double friction, double height_min);
  // Follows the pen to the state's point; `first` at the stroke's first point.
  void UpdateDeformableMedia(BrushTrackingState* state, bool first);
  void TerminateDeformableMedia();
};
