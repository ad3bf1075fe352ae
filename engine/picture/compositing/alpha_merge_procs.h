// Alpha merge procedures: the mask_flat variant of each mode family for a backdrop whose mask byte is
// its own transparency (alpha = 1 − mask / 255), so that layers can be merged onto a transparent
// backdrop. Each pixel is composited in premultiplied single-precision float: the layer's alpha and
// channels are scaled by the merge opacity / 65536 (65535 gives 0.99998474, never 1), the result alpha is
// αs + αb − αs αb, and the whole backdrop word, mask byte included, is replaced. A transparent result
// is 0xFF000000 (the dye and gel-cover modes take their channels from the density table instead).
// The separable modes follow co = cs (1 − αb) + cb (1 − αs) + αs αb B(Cs, Cb); the hue modes use an
// opaque colour E assembled from the hue words of the two pixels as B. A count of 0 or less does nothing.
#pragma once

#include "engine/foundation/types.h"
#include "engine/picture/compositing/merge_procs.h"

#define TINVOLO_DECLARE_ALPHA_MERGE_PROC(mode) \
  void RIP_fc_##mode##_mask_flat_alpha(UInt32* backdrop_row, const UInt32* layer_row, SInt16 count);
TINVOLO_MERGE_MODES(TINVOLO_DECLARE_ALPHA_MERGE_PROC)
#undef TINVOLO_DECLARE_ALPHA_MERGE_PROC
