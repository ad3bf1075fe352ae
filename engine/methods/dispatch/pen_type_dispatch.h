// Installs the store, tile, span and impasto procedures of the current brush's pen type.
#pragma once

// Installs, from the current definition, the procedures every dab of the next stroke goes through.
void set_pen_type();
