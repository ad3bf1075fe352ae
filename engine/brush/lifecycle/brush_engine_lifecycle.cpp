#include "engine/brush/lifecycle/brush_engine_lifecycle.h"

// Placeholder until the work buffers are built: there is nothing to allocate.
bool allocate_brush_buffers() { return true; }
