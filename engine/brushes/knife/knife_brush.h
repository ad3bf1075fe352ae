// The palette knife brush class; it paints nothing yet.
#pragma once

#include "engine/brushes/inert_brush.h"

class CKnifeBrush : public CInertBrush {
 public:
  // A new palette knife object of the brush type; the caller owns it.
  static CBrush* Create(CBrushType type, CBrushGlobals* globals);
  using CInertBrush::CInertBrush;
};
