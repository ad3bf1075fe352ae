#include "engine/brushes/rendered/rendered_brush.h"

CBrush* CRenderedBrush::Create(CBrushType type, CBrushGlobals* globals) { return new CRenderedBrush(type, globals); }
