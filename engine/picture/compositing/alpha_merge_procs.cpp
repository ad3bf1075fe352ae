#include "engine/picture/compositing/alpha_merge_procs.h"

// Placeholders: the premultiplied floating-point merges are not built yet. Until they are, a
// merge set up with the alpha flag leaves the backdrop row as it is. No caller sets that flag.
#define TINVOLO_DEFINE_ALPHA_MERGE_PROC(mode)                                          \
  void RIP_fc_##mode##_mask_flat_alpha(UInt32*, const UInt32*, SInt16) {}
TINVOLO_MERGE_MODES(TINVOLO_DEFINE_ALPHA_MERGE_PROC)
#undef TINVOLO_DEFINE_ALPHA_MERGE_PROC
