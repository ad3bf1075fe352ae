/*
 * Accepts a refresh request and does nothing with it.
 */
#include "engine/readers/colour/color_squares.h"

void color_squares_update(bool, bool) {}
