// Impasto lighting of displayed rows: the surface of the depth plane shaded by the lighting map and mixed
// into the colour row by each depth word's coverage byte (0 none, 255 full), and the colour mix it uses.
#pragma once

#include "engine/foundation/types.h"

class CEmap;

// The shading's scratch row: one buffer of kRowWords + 4 words for the whole program, made on first use.
// Rows longer than kRowWords are shaded in pieces of that length.
class CMemory {
 public:
  static constexpr int kRowWords = 16382;
  static CMemory& getInstance();
  ~CMemory();
  CMemory(const CMemory&) = delete;
  CMemory& operator=(const CMemory&) = delete;
  // Null when it could not be allocated; the shading then does nothing.
  static UInt32* itembuf;

 private:
  CMemory();
};

namespace Renderer {

// `depth` is the composited depth row (depth in the low 24 bits, coverage in the top byte) and `above` the
// row above it (the row itself for the top row); the first pixel's left neighbour is itself. Coverage 0
// leaves a pixel, 255 gives the shaded colour (top byte 0), between them the two are mixed. Nothing
// happens without a lighting map; one without its environment map gets it built first.
void apply_impasto(CEmap* lighting, UInt32* pixels, const UInt32* depth, const UInt32* above, int count);
// The same for rows with transparency: every pixel keeps its top byte; with keep_all, or coverage 255, a
// pixel takes the shaded colour, otherwise coverage above 0 mixes.
void apply_impasto_alpha(CEmap* lighting, UInt32* pixels, const UInt32* depth, const UInt32* above, int count,
                         bool keep_all);
// Moves each channel of a toward b by weight / 65536 (w = (weight >> 1) & 0x7FFF, rounded by 0x3FFF / 32768);
// top byte 0.
UInt32 mix_colors(UInt32 a, UInt32 b, UInt16 weight);

}  // namespace Renderer
