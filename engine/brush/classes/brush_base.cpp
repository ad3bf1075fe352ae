#include "engine/brush/classes/brush_base.h"

#include <iterator>

#include "engine/brush/host/host_tables.h"
#include "engine/brushes/airbrush/airbrush_brush.h"
#include "engine/brushes/bristle/bristle_brush.h"
#include "engine/brushes/bristle_blend/bristle_blend_brush.h"
#include "engine/brushes/digital_oil/digital_oil_brush.h"
#include "engine/brushes/knife/knife_brush.h"
#include "engine/brushes/rendered/rendered_brush.h"
#include "engine/brushes/spatter/spatter_brush.h"
#include "engine/brushes/spray/spray_brush.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/toolbox/sm_memory.h"

namespace {

using BrushFactory = CBrush* (*)(CBrushType, CBrushGlobals*);

// The class of each brush type, by code.
#define TINVOLO_BRUSH_FACTORY(code, dab, cls, shape, medium) &cls::Create,
constexpr BrushFactory kFactories[] = {TINVOLO_BRUSH_TYPES(TINVOLO_BRUSH_FACTORY)};
#undef TINVOLO_BRUSH_FACTORY
static_assert(std::size(kFactories) == kBrushTypeCount);

CBrushGlobals*& globals_slot() { return *glbTinvolo.fBrushGlobals; }
CBrush**& brushes_slot() { return *glbTinvolo.fBrushes; }

}  // namespace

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

void CBrushInit() {
  if (glbTinvolo.fBrushGlobals == nullptr || glbTinvolo.fBrushes == nullptr) return;
  if (globals_slot() != nullptr || brushes_slot() != nullptr) return;
  auto* globals = new CBrushGlobals();
  globals->Init();
  globals_slot() = globals;
  auto** table = reinterpret_cast<CBrush**>(SMmalloc(static_cast<SInt32>(sizeof(CBrush*) * kBrushTypeCount)));
  if (table == nullptr) return;
  brushes_slot() = table;
  for (int code = 0; code < kBrushTypeCount; ++code) table[code] = kFactories[code](code, globals);
}

void CBrushFree() {
  if (glbTinvolo.fBrushGlobals == nullptr || glbTinvolo.fBrushes == nullptr) return;
  if (CBrush** table = brushes_slot()) {
    for (int code = 0; code < kBrushTypeCount; ++code) delete table[code];
    SMmfree(reinterpret_cast<char*>(table));
    brushes_slot() = nullptr;
  }
  delete globals_slot();
  globals_slot() = nullptr;
}
