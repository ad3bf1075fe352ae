// The magic-wand tool's data kept with a canvas.
#pragma once

class canvas;

// Frees the canvas's magic-wand block when present and nulls the pointer; a null canvas does nothing.
void destroy_wand_info(canvas* c);
