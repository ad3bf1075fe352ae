#include "engine/brushes/spray/spray_brush.h"

CBrush* CSprayBrush::Create(CBrushType type, CBrushGlobals* globals) { return new CSprayBrush(type, globals); }
