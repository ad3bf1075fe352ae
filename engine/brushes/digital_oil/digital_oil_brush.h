// The digital oil tool brush class; it paints nothing yet.
#pragma once

#include "engine/brushes/inert_brush.h"

class CDigitalOilTool : public CInertBrush {
 public:
  // A new digital oil tool object of the brush type; the caller owns it.
  static CBrush* Create(CBrushType type, CBrushGlobals* globals);
  using CInertBrush::CInertBrush;
};
