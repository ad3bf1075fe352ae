#include "engine/brush/walk/store_contexts.h"

// The tile walks bring their contexts; until then there is nothing to allocate or release.
void allocate_store_contexts() {}
void dispose_store_contexts() {}
