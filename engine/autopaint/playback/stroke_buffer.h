// The host's stroke-point buffer.
#pragma once

// Allocates the buffer; false on failure.
bool init_stroke();
