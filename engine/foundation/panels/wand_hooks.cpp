/*
 * Releases the block before nulling its pointer, so a repeated call does nothing.
 */
#include "engine/foundation/panels/wand_hooks.h"

#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/model/picture_model.h"

void destroy_wand_info(canvas* c) {
  if (!c || !c->wand_info) return;
  DisposePtr(c->wand_info);
  c->wand_info = nullptr;
}
