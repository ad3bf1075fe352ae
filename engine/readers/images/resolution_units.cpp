/*
 * Scales resolutions to dots per inch: 100 per centimetre becomes 254.
 */
#include "engine/readers/images/resolution_units.h"

double dpi_to_dpu(double dpi) { return dpi; }

double dpcm_to_dpu(double dpcm) { return dpcm * 2.54; }
