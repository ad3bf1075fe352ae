#include "engine/brushes/spatter/spatter_brush.h"

CBrush* CSpatterBrush::Create(CBrushType type, CBrushGlobals* globals) { return new CSpatterBrush(type, globals); }
