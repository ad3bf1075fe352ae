// Invalidation of a picture area on screen.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"

class canvas;

// The engine redraws explicitly, so marking an area stale has no effect.
void inval_picture_rect(canvas* c, Rect* r);
