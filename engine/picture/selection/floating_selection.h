// Floating selections: floaters over a canvas.
#pragma once

class canvas;
class cruiser;

// Invalidates a floater on screen; the display is redrawn explicitly, so nothing to do.
void inval_floating_selection(canvas* c, cruiser* item);
