// The canvas's list of floaters: the current floater's settings published to the user interface.
#pragma once

class cruiser;
struct palette_obj;

// Rewrites the current floater's published settings from the active canvas.
void flo_reset(bool update);
// Redraws a floater on screen (nothing to draw on this platform).
void draw_floating_selection(palette_obj* target, cruiser* item, int position, int count);
