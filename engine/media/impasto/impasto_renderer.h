// Impasto lighting of displayed rows: the surface of the depth plane shaded by the lighting map and mixed
// into the colour row by each depth word's coverage byte.
#pragma once

#include "engine/foundation/types.h"

class CEmap;

namespace Renderer {

// `depth` is the row's depth words and `above` the row above it; both may be read one word left of
// the span. Nothing happens without a lighting map.
void apply_impasto(CEmap* lighting, UInt32* pixels, const UInt32* depth, const UInt32* above, int count);
// The same for rows with transparency; with keep_all every covered pixel takes the shaded colour.
void apply_impasto_alpha(CEmap* lighting, UInt32* pixels, const UInt32* depth, const UInt32* above, int count,
                         bool keep_all);

}  // namespace Renderer
