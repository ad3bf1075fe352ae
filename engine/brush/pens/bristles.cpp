#include "engine/brush/pens/bristles.h"

Ptr bristles = nullptr;

// The table is built with the rake strokes; until then there is nothing to allocate.
bool init_bristles() { return true; }
