// The bristle spray brush class; it paints nothing yet.
#pragma once

#include "engine/brushes/inert_brush.h"

class CSprayBrush : public CInertBrush {
 public:
  // A new bristle spray object of the brush type; the caller owns it.
  static CBrush* Create(CBrushType type, CBrushGlobals* globals);
  using CInertBrush::CInertBrush;
};
