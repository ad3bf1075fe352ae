#include "engine/brush/classes/brush_base.h"

#include "engine/brush/host/host_tables.h"

// The brush classes create their globals and instances here once they exist; until then none exist.
void CBrushInit() {}

void CBrush::Update(CRect& damage, bool force) {
  if (damage.Null()) return;
  Rect r{static_cast<SInt16>(damage.top), static_cast<SInt16>(damage.left), static_cast<SInt16>(damage.bottom),
         static_cast<SInt16>(damage.right)};
  glbFunc.output_point_update(&r, 1, force);
  glbFunc.fdcTouchCanvas();
}
