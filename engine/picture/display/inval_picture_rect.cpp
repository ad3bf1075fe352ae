/*
 * Accepts requests to mark a picture area stale and ignores both arguments.
 */
#include "engine/picture/display/inval_picture_rect.h"

void inval_picture_rect(canvas*, Rect*) {}
