/*
 * Accepts a brightness and contrast request and changes nothing.
 */
#include "engine/readers/colour/brightness_contrast.h"

void do_brightness_contrast(int, int) {}
