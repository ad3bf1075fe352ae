#include "engine/brushes/knife/knife_brush.h"

CBrush* CKnifeBrush::Create(CBrushType type, CBrushGlobals* globals) { return new CKnifeBrush(type, globals); }
