// The engine's resolution unit, dots per inch, from the units image files give.
#pragma once

// Resolution in dots per unit equals dots per inch.
double dpi_to_dpu(double dpi);
// Dots per centimetre to the engine's resolution unit (dots per inch): x 2.54.
double dpcm_to_dpu(double dpcm);
