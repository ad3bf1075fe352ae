// The colour squares of the host's colour panel.
#pragma once

// Refreshes the colour squares; there are none on this platform, so nothing happens.
void color_squares_update(bool current_is_foreground, bool redraw);
