// Alpha merge procedures: the mask_flat variant of each mode family for a backdrop whose mask byte
// is its own transparency, which they replace by the merged transparency.
#pragma once

#include "engine/foundation/types.h"
#include "engine/picture/compositing/merge_procs.h"

#define TINVOLO_DECLARE_ALPHA_MERGE_PROC(mode) \
  void RIP_fc_##mode##_mask_flat_alpha(UInt32* backdrop_row, const UInt32* layer_row, SInt16 count);
TINVOLO_MERGE_MODES(TINVOLO_DECLARE_ALPHA_MERGE_PROC)
#undef TINVOLO_DECLARE_ALPHA_MERGE_PROC
