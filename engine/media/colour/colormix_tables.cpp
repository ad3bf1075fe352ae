/*
 * Points the brush state at Renderer's shared tables; both pointers are stored even when one of
 * them is null.
 */
#include "engine/media/colour/colormix_tables.h"

#include "engine/brush/store/brush_state.h"
#include "engine/foundation/colour/mixing_tables.h"

bool load_colormix_tables() {
  BSR.absorption_table = Renderer::getAbsorptionTable();
  BSR.density_table = Renderer::getDensityTable();
  return BSR.absorption_table != nullptr && BSR.density_table != nullptr;
}
