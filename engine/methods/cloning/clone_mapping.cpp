/*
 * Passes coordinates through unchanged; both output pointers must be non-null.
 */
#include "engine/methods/cloning/clone_mapping.h"

void map_clone_short_short(SInt16 x, SInt16 y, SInt16* ox, SInt16* oy) {
  *ox = x;
  *oy = y;
}
