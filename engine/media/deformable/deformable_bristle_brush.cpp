#include "engine/media/deformable/deformable_bristle_brush.h"

#include "engine/brushes/bristle/bristle_set.h"

void CDeformableBristleBrush::InitializeDeformableMedia(TSpeckleDef, SInt32, double, double, double, double, double,
                                                        double, double, double) {}
void CDeformableBristleBrush::TerminateDeformableMedia() {}
void CDeformableBristleBrush::DeformableMediaFirstPoint(TSpeckleDef, BrushTrackingState*) {}
void CDeformableBristleBrush::DeformableMediaNextPoint(TSpeckleDef, BrushTrackingState*, BrushTrackingState*, bool,
                                                       CRect&) {}
void CDeformableBristleBrush::DeformableMediaEndStroke(TSpeckleDef, CRect&) {}
void CDeformableBristleBrush::UpdateDeformableMedia(TSpeckleDef, BrushTrackingState*, bool) {}
