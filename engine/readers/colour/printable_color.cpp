#include "engine/readers/colour/printable_color.h"

// Every colour is printable here: the pixel is left as it is.
void printable_color_check(UInt32*) {}
