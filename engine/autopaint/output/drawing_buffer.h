// The picture, buffer and mask strokes draw into.
#pragma once

// Picks them for the next stroke; false when there is nothing to draw into.
bool set_drawing_buffer();
