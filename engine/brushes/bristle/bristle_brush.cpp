#include "engine/brushes/bristle/bristle_brush.h"

CBrush* CBristleBrush::Create(CBrushType type, CBrushGlobals* globals) { return new CBristleBrush(type, globals); }
