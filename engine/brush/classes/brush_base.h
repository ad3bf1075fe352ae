// The brush-class base: the computed brushes and the globals they share.
#pragma once

#include "engine/brush/globals/pixel.h"
#include "engine/foundation/toolbox/engine_rect.h"

class picture;
class canvas;
class mask_entry;
struct BrushTrackingState;

// A computed brush. SetUp prepares it for the current definition and colour; a stroke is SetUpStroke,
// PaintVector for each move (previous null at the first point) and EndStroke, which gives the damage.
class CBrush {
 public:
  virtual ~CBrush() = default;
  virtual void SetUp() {}
  virtual void SetUpStroke(picture*, canvas*, mask_entry*) {}
  virtual void PaintVector(BrushTrackingState*, BrushTrackingState*, bool, bool, bool) {}
  virtual void EndStroke(CRect&) {}
  // Reports a damaged rectangle that is not empty to the host and marks the canvas changed.
  void Update(CRect& damage, bool force);
};

// The state the brush classes share: the foreground colour as a pixel and the current brush.
struct CBrushGlobals {
  CPixel color;
  CBrush* current_brush = nullptr;
};

// Number of brush-class instances, indexed by brush type.
inline constexpr int kBrushTypeCount = 22;

// Creates the brush-class globals and the brush instances and stores them in the host's globals.
void CBrushInit();
