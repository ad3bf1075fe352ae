#include "engine/brush/stroke/store_levels.h"

// The dab output installs its procedures here once it exists.
void set_standard_store_level_procs() {}
