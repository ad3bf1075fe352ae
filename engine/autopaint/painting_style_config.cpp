/*
 * Defines the program's shared style configuration object, started with empty braces.
 */
#include "engine/autopaint/painting_style_config.h"

PaintingStyleConfig smartStrokeStyleAppConfig{};
