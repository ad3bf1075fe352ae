/*
 * Constructs the brush objects, hands their damage to the host through the glbFunc table, and
 * prepares the state they share, whose random generator is allocated in Init and freed by the
 * destructor.
 */
#include "engine/brush/classes/brush_base.h"

#include "engine/brush/host/host_tables.h"
#include "engine/foundation/toolbox/random.h"

CBrush::CBrush(CBrushType t, CBrushGlobals* g) : type(static_cast<UInt8>(t)), globals(g) {}

void CBrush::Update(CRect& damage, bool force) {
  if (damage.Null()) return;
  Rect r{static_cast<SInt16>(damage.top), static_cast<SInt16>(damage.left), static_cast<SInt16>(damage.bottom),
         static_cast<SInt16>(damage.right)};
  glbFunc.output_point_update(&r, 1, force);
  glbFunc.fdcTouchCanvas();
}

CBrushGlobals::~CBrushGlobals() { delete random; }

void CBrushGlobals::Init() {
  initialized = 1;
  reserved_long = 0;
  random = new CRandom();
  current_brush = nullptr;
  color.Put(0);
}

