/*
 * Cuts byte values down to six bits for hue and saturation and five for value, so 255 becomes 63
 * or 31; the tables hold zeros until wand_init runs.
 */
#include "engine/panels/wand_hooks.h"

#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/model/picture_model.h"

UInt8 hue_trunc_table[256] = {};
UInt8 sat_trunc_table[256] = {};
UInt8 val_trunc_table[256] = {};

void wand_init() {
  for (int i = 0; i < 256; ++i) {
    hue_trunc_table[i] = static_cast<UInt8>(i >> 2);
    sat_trunc_table[i] = static_cast<UInt8>(i >> 2);
    val_trunc_table[i] = static_cast<UInt8>(i >> 3);
  }
}

void destroy_wand_info(canvas* c) {
  if (!c || !c->wand_info) return;
  DisposePtr(c->wand_info);
  c->wand_info = nullptr;
}
