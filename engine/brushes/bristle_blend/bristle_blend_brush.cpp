#include "engine/brushes/bristle_blend/bristle_blend_brush.h"

CBrush* CBristleBlendBrush::Create(CBrushType type, CBrushGlobals* globals) { return new CBristleBlendBrush(type, globals); }
