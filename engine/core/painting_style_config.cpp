/*
 * Stores the application's style block, zeroed by the empty braces, so recipes built before the
 * hand-over copy zero loop counts.
 */
#include "engine/core/painting_style_config.h"

PaintingStyleConfig smartStrokeStyleAppConfig{};
