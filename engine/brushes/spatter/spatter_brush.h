// The spatter brush brush class; it paints nothing yet.
#pragma once

#include "engine/brushes/inert_brush.h"

class CSpatterBrush : public CInertBrush {
 public:
  // A new spatter brush object of the brush type; the caller owns it.
  static CBrush* Create(CBrushType type, CBrushGlobals* globals);
  using CInertBrush::CInertBrush;
};
