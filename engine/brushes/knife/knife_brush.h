// The palette knife (brush types 6, 11 and 16): a bristle brush whose bristles are one row, the edge of a
// blade. The row starts at the pen position and runs back along the blade direction, which the angle
// animator sets (None: along the negative x axis; Rotation: the pen's rotation less a quarter turn), and
// each point of the edge draws its own line from step to step, so a stroke leaves a band as wide as the
// blade. Painting, wells, colour, liquid ink and the stroke end are the bristle brush's.
//
// The blade is 2 x "radius" long with its points "feature-size" apart (0 taken as 0.1): 2 x radius /
// spacing points, truncated, at least 1 and at most 10,000; a blade that would hold more spreads its
// 10,000 points over the same length.
#pragma once

#include "engine/brushes/bristle/bristle_brush.h"

class CKnifeBrush : public CBristleBrush {
 public:
  // A new palette knife object of the brush type; the caller owns it.
  static CBrush* Create(CBrushType type, CBrushGlobals* globals);
  using CBristleBrush::CBristleBrush;

  // Clears the bristle set; the knife has no layout pattern. Always true.
  bool Init();

  // Builds the blade: the point count, fresh records (amount 1 - 0.5 x a CRandom draw, the jittered
  // foreground colour, volume and width factors from urand) and their tips relative to the first point.
  // The rnd stream and the brush globals' CRandom are left as they were; urand advances.
  void DoSetUp() override;
  // Lays the row of tips from the current position (from the origin without a state); with deformable
  // media each offset becomes its tip.
  void ComputeBristles(BrushTrackingState* prev, BrushTrackingState* cur, bool modifier) override;
};

// The most points a blade holds.
inline constexpr SInt32 kKnifeMaxBristles = 10000;
