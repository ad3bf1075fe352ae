#include "engine/brush/pens/speckle_set.h"

// The set is installed with the speckle pens; until then there is nothing to allocate.
bool install_speckle_fpu() { return true; }
