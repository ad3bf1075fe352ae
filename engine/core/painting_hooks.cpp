/*
 * Stores the auto-painting hook table; load_settings, save_settings and dispose_settings have no
 * wrapper, so direct calls need a null test.
 */
#include "engine/core/painting_hooks.h"

PaintingHooks gPaintingHooks;
