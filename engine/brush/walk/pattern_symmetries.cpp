#include "engine/brush/walk/pattern_symmetries.h"

// The wrap-around aliases come with the tile walks; until then every picture gets the one call of a
// picture that does not tile.
void enumerate_pattern_symmetries(picture* target, Point at, SInt32* position, void* data, SymmetryProc proc) {
  proc(target, at, position, data);
}

void enumerate_pattern_symmetries_fixed(picture* target, SInt32* position, void* data, SymmetryFixedProc proc) {
  proc(target, position, data);
}
