// The bristle table of rake strokes.
#pragma once

// Builds the bristle table; false when it cannot be allocated.
bool init_bristles();
