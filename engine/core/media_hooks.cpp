/*
 * Stores the media hook table, whose null entries make the wrappers use their fallbacks until
 * installation.
 */
#include "engine/core/media_hooks.h"

MediaHooks gMediaHooks;
