// The variant catalogue: which brush category and variant are current, and how a variant becomes the
// engine's current brush. Keys are Pascal strings (a length byte, then at most 255 bytes).
#pragma once

#include "engine/foundation/types.h"

// Selects the brush of the category and variant keys and reads its definition into `bdef`. The answer is
// the category selector's; only the current selection tells which brush is in force afterwards.
bool goto_brush_by_key(const unsigned char* category, const unsigned char* variant);

// Turns `bdef` into the current brush: the brush globals and, when the shape fields changed, the pens.
void build_current_variant(bool full);

// The keys of the current brush selection (Pascal strings; empty until a brush is selected).
class CurrentBrushSelection {
 public:
  static const unsigned char* getCategoryKey();
  static const unsigned char* getVariantKey();
};
