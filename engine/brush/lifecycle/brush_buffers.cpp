#include "engine/brush/lifecycle/brush_buffers.h"

// Placeholder until the brush engine's work buffers are built.
void allocate_brush_buffers() {}
