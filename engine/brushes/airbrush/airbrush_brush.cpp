#include "engine/brushes/airbrush/airbrush_brush.h"

CBrush* CPureAirbrush::Create(CBrushType type, CBrushGlobals* globals) { return new CPureAirbrush(type, globals); }
