// Floating selections: floaters over a canvas.
#pragma once

class canvas;
class cruiser;

// Invalidates a floater on screen; the display is redrawn explicitly, so nothing to do.
void inval_floating_selection(canvas* c, cruiser* item);
// True for a canvas that has a floating picture (a current floater).
bool is_floating(canvas* c);
// Selecting a floater on screen: nothing to do on this platform.
void select_floater(canvas* c, cruiser* item, bool a, bool b, bool d);
// Ends the canvas's floating selection: the floaters are deselected and the canvas edits itself again.
void deselect_floater(canvas* c, bool record);
