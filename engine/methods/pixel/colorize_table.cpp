#include "engine/methods/pixel/colorize_table.h"

// The table is built with the colorize pixel methods; until then there is nothing to rebuild.
void build_mask_table() {}
