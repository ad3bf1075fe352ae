/*
 * Builds one brush object per type code from a table of Create functions and tears the set down
 * again. Host-table slots hold the shared globals and the brush table, and both functions return
 * at once when the host supplies no slots. The globals are made first because each Create receives
 * them, and they are deleted last.
 */
#include "engine/brushes/brush_factory.h"

#include <iterator>

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/classes/brush_types.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brushes/airbrush/airbrush_brush.h"
#include "engine/brushes/bristle/bristle_brush.h"
#include "engine/brushes/bristle_blend/bristle_blend_brush.h"
#include "engine/brushes/digital_oil/digital_oil_brush.h"
#include "engine/brushes/knife/knife_brush.h"
#include "engine/brushes/rendered/rendered_brush.h"
#include "engine/brushes/spatter/spatter_brush.h"
#include "engine/brushes/spray/spray_brush.h"
#include "engine/foundation/toolbox/sm_memory.h"

namespace {

using BrushFactory = CBrush* (*)(CBrushType, CBrushGlobals*);

// The class of each brush type, by code.
#define TINVOLO_BRUSH_FACTORY(code, dab, cls, shape, medium) &cls::Create,
constexpr BrushFactory kFactories[] = {TINVOLO_BRUSH_TYPES(TINVOLO_BRUSH_FACTORY)};
#undef TINVOLO_BRUSH_FACTORY
// The type code indexes kFactories directly, so a row missing from the list must stop the build.
static_assert(std::size(kFactories) == kBrushTypeCount);

CBrushGlobals*& globals_slot() { return *glbTinvolo.fBrushGlobals; }
CBrush**& brushes_slot() { return *glbTinvolo.fBrushes; }

}  // namespace

void CBrushInit() {
  if (glbTinvolo.fBrushGlobals == nullptr || glbTinvolo.fBrushes == nullptr) return;
  if (globals_slot() != nullptr || brushes_slot() != nullptr) return;
  auto* globals = new CBrushGlobals();
  globals->Init();
  globals_slot() = globals;
  auto** table = reinterpret_cast<CBrush**>(SMmalloc(static_cast<SInt32>(sizeof(CBrush*) * kBrushTypeCount)));
  // The globals are already in their slot here; CBrushFree still deletes them, as that step does
  // not depend on the table.
  if (table == nullptr) return;
  brushes_slot() = table;
  for (int code = 0; code < kBrushTypeCount; ++code) table[code] = kFactories[code](code, globals);
}

void CBrushFree() {
  if (glbTinvolo.fBrushGlobals == nullptr || glbTinvolo.fBrushes == nullptr) return;
  if (CBrush** table = brushes_slot()) {
    // An entry is null when its Create returned null, and deleting null does nothing.
    for (int code = 0; code < kBrushTypeCount; ++code) delete table[code];
    SMmfree(reinterpret_cast<char*>(table));
    brushes_slot() = nullptr;
  }
  delete globals_slot();
  globals_slot() = nullptr;
}
