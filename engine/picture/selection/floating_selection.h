// Floating selections: floaters over a canvas.
#pragma once

class canvas;
class cruiser;
class picture;

// Invalidates a floater on screen; the display is redrawn explicitly, so nothing to do.
void inval_floating_selection(canvas* c, cruiser* item);

// Composites a floater (null: the canvas's floating picture) onto the layer that holds it; false when there
// is nothing to drop. Dropping is not made yet: nothing is dropped.
bool drop_floater_on_layer(canvas* c, picture* floater, bool keep);
