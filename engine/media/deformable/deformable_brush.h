// What the two deformable-brush drivers share: the media they drive, how high the brush is held, and the
// pressure ramp of a stroke.
//
// A brush definition asks for deformable media with its "DeformableBrush" behaviour; its shape values are
// mapped onto the media's parameters as
//   fanness 0.35 "dm-fanness" + 0.1, roundness 0.9 "dm-roundness" + 0.1,
//   base height 0.65 "dm-height_min" + 0.35 spine lengths (the root's height at full pressure),
//   lift height 1.1 - base height (added at zero pressure),
// and "dm-profile", "dm-length", "dm-rigidity", "dm-friction" pass unchanged. The media are rebuilt only
// when one of these (compared exactly), the dab type or the oil profile changes. Drivers never draw the
// brush ghost.
//
// Stroke-point words are 16.16 values; the media's y axis points up, so y is negated on the way in and
// again on the way out.
#pragma once

#include <memory>

#include "engine/foundation/types.h"
#include "engine/media/deformable/deformable_update.h"

struct BrushSavePnt;
struct BrushTrackingState;

// The media values a brush definition asks for.
struct DeformableMediaParams {
  SInt32 type;     // "dab-type"
  SInt32 profile;  // "oil-profile"
  double fanness, roundness, profile_amount, length, rigidity, friction;
  double base_height;

  // Maps the definition's values (see above).
  static DeformableMediaParams Map(SInt32 dab_type, SInt32 oil_profile, double fanness, double roundness,
                                   double profile, double length, double rigidity, double friction,
                                   double height_min);
  // Whether media built with these values look like `media` (type, profile and the six shape values).
  bool Matches(const CDeformableMedia& media) const;
};

class CDeformableBrush {
 public:
  CDeformableBrush() = default;
  virtual ~CDeformableBrush();
  CDeformableBrush(const CDeformableBrush&) = delete;
  CDeformableBrush& operator=(const CDeformableBrush&) = delete;

  // Would place the brush and the ghost on the screen; there is no screen here, so the callers' values
  // stay as they set them.
  void ConvertPositionToGlobalPosition(double*, double*, double&, double&) {}
  // Deletes the media; safe when there are none.
  void TerminateDeformableMedia();

  const CDeformableMedia* media() const { return m_pMedia.get(); }

  SInt32 m_nSpines = 0;
  SInt32 m_nJoints = 0;
  double m_dBaseHeight = 0.0;
  double m_dLiftHeight = 0.0;
  std::unique_ptr<CDeformableMedia> m_pMedia;
  // The first tracking state of a stroke with its own copy of the stroke point (bristle driver).
  BrushTrackingState* m_pFirstState = nullptr;
  SInt32 m_nStrokeStep = 0;
  SInt32 m_nRampMin = 10;
  SInt32 m_nRampMax = 50;
  SInt32 m_nRamp = 0;

 protected:
  // Whether the media must be (re)built for `params` (none yet, different values, a ghost, or a different
  // base height).
  bool NeedsMedia(const DeformableMediaParams& params) const;
  // New media of `spines` spines of 3 joints for `params`, set up with the bristles (none for a dab
  // brush) and the brush definition's "radius".
  void BuildMedia(const DeformableMediaParams& params, int spines, int bristleCount, TBristlePoint* bristles);
  // The media's inputs for a stroke point (null: the brush lifted, upright, at the origin): position
  // (x, y, z, 1) with y negated and z the height from the pressure (0 for a knife with a point), and
  // bearing, tilt and rotation as fractions.
  struct Pose {
    double pos[4];
    double bearing, tilt, rotation;
  };
  Pose PoseOf(const BrushSavePnt* point) const;
  // Frees the kept first state and its stroke point.
  void FreeFirstState();
};
