/*
 * Global word that TiffRead::read_image sets before tiff_cmyk_to_rgb ORs it into pixels.
 */
#include "engine/readers/images/tiff_mask.h"

UInt32 f_mask = 0;
