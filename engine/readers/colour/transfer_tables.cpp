/*
 * Gives the four display transfer tables one shared block of memory, without filling it.
 */
#include "engine/readers/colour/transfer_tables.h"

#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/display/transfer_curve.h"

bool setup_transfer_tables() {
  // Red points at the start of the block, so freeing it frees all four; clearing them together
  // leaves none dangling if allocation fails.
  DisposePtr(reinterpret_cast<Ptr>(transfer_table_red));
  transfer_table_red = transfer_table_green = transfer_table_blue = transfer_table_alpha = nullptr;
  auto* block = reinterpret_cast<UInt8*>(NewPtr(1024));
  if (!block) return false;
  transfer_table_red = block;
  transfer_table_green = block + 256;
  transfer_table_blue = block + 512;
  transfer_table_alpha = block + 768;
  return true;
}
