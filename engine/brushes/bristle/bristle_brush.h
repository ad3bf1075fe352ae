// The bristle brush brush class; it paints nothing yet.
#pragma once

#include "engine/brushes/inert_brush.h"

class CBristleBrush : public CInertBrush {
 public:
  // A new bristle brush object of the brush type; the caller owns it.
  static CBrush* Create(CBrushType type, CBrushGlobals* globals);
  using CInertBrush::CInertBrush;
};
