// Floating selections: floaters over a canvas.
#pragma once

class canvas;
class cruiser;
class picture;

// Invalidates a floater on screen; the display is redrawn explicitly, so nothing to do.
void inval_floating_selection(canvas* c, cruiser* item);
// True for a canvas that has a floating picture (a current floater).
bool is_floating(canvas* c);
// Selecting a floater on screen: nothing to do on this platform.
void select_floater(canvas* c, cruiser* item, bool a, bool b, bool d);
// Ends the canvas's floating selection: the floaters are deselected and the canvas edits itself again.
void deselect_floater(canvas* c, bool record);

// Composites a floater (null: the canvas's floating picture) onto the layer that holds it; false when there
// is nothing to drop. Dropping is not made yet: nothing is dropped.
bool drop_floater_on_layer(canvas* c, picture* floater, bool keep);
