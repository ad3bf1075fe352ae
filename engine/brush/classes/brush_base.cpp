#include "engine/brush/classes/brush_base.h"

// The brush classes create their globals and instances here once they exist; until then none exist.
void CBrushInit() {}
