#include "engine/brushes/digital_oil/digital_oil_brush.h"

CBrush* CDigitalOilTool::Create(CBrushType type, CBrushGlobals* globals) { return new CDigitalOilTool(type, globals); }
