// Start and end of the brush engine and the per-dab work buffers of the pen builder.
#pragma once

// Frees and allocates anew every work buffer for the current sizes. When any cannot be had it is out of
// memory: every buffer is released (none is left half-made), alert 11 goes to the host, the built
// definition is marked changed so the next build tries again, and the answer is false.
bool allocate_brush_buffers();
