#include "engine/media/deformable/deformable_bitmap_brush.h"

// The deformable media come with the paint media; until then the brush follows the pen without effect.
void CDeformableBitmapBrush::InitializeDeformableMedia(long, long, double, double, double, double, double, double,
                                                       double) {}
void CDeformableBitmapBrush::UpdateDeformableMedia(BrushTrackingState*, bool) {}
void CDeformableBitmapBrush::TerminateDeformableMedia() {}
