/*
 * Sends one pixel through the separation and back, overwriting it in place.
 */
#include "engine/readers/colour/printable_color.h"

#include "engine/readers/colour/colour_separation.h"

void printable_color_check(UInt32* pixel) {
  if (printable_colors == 0) return;
  UInt32 inks;
  colorconvert(pixel, &inks, 1);
  colorunconvert(&inks, pixel, 1);
}
