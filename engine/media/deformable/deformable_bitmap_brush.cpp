/*
 * Steers a dab brush through media of a single spine. Initializing builds the media and a tip
 * buffer sized from them; updating turns the stroke point into a pose, steps the media and writes
 * the spine's tip back over the point's x and y. Without media, an update does nothing.
 */
#include "engine/media/deformable/deformable_bitmap_brush.h"

#include "engine/brush/stroke/stroke_driver.h"

void CDeformableBitmapBrush::InitializeDeformableMedia(SInt32 dab_type, SInt32 oil_profile, double fanness,
                                                       double roundness, double profile, double length,
                                                       double rigidity, double friction, double height_min) {
  const auto params = DeformableMediaParams::Map(dab_type, oil_profile, fanness, roundness, profile, length, rigidity,
                                                 friction, height_min);
  if (!NeedsMedia(params)) return;
  if (m_pMedia != nullptr || m_pSpineTip != nullptr) TerminateDeformableMedia();
  BuildMedia(params, 1, 0, nullptr);
  // Sized after BuildMedia, which sets m_nSpines; the one spine here gives four doubles.
  m_pSpineTip = std::make_unique<double[]>(4 * static_cast<size_t>(m_nSpines));
}

void CDeformableBitmapBrush::TerminateDeformableMedia() {
  CDeformableBrush::TerminateDeformableMedia();
  m_pSpineTip.reset();
}

void CDeformableBitmapBrush::UpdateDeformableMedia(BrushTrackingState* state, bool snap) {
  if (m_pMedia == nullptr) return;
  BrushSavePnt* point = state != nullptr ? state->point : nullptr;
  Pose pose = PoseOf(point);
  double screen[4] = {0.0, 0.0, 0.0, 1.0};
  double displayScale = 0.0, scale2 = 0.0;
  ConvertPositionToGlobalPosition(pose.pos, screen, displayScale, scale2);
  m_pMedia->Update(screen, pose.pos, pose.bearing, pose.tilt, pose.rotation, displayScale, 1.0, state != nullptr,
                   snap);
  if (point == nullptr) return;
  m_pMedia->GetSpineTipPos(0, m_pSpineTip.get());
  // Back to 16.16 words with y negated again: a tip at (2.5, -3) becomes x 163840 and y 196608.
  point->x = static_cast<SInt32>(m_pSpineTip[0] * 65536.0 + 0.5);
  point->y = static_cast<SInt32>(m_pSpineTip[1] * -65536.0 + 0.5);
}
