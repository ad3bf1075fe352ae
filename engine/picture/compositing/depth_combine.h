// Merging a layer's impasto depth row into a backdrop depth row, by the layer's depth-combine mode.
#pragma once

#include "engine/foundation/types.h"

namespace Renderer {

// Installs the procedure of a mode: 0 ignore, 1 add, 2 subtract, 3 replace; another mode keeps the
// procedure installed before (ignore at first).
void depth_combine_setup(SInt16 mode);
// Runs the installed procedure over `count` words: `backdrop` depth (low 24 bits, the top byte stays),
// the layer's `depth` (height in the low 16 bits) and the layer's `pixels` (their mask bytes weigh the
// replacement).
void call_depth_combine_proc(UInt32* backdrop, const UInt32* depth, const UInt32* pixels, SInt32 offset,
                             int count);

}  // namespace Renderer
