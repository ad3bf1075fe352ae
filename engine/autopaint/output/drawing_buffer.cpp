#include "engine/autopaint/output/drawing_buffer.h"

// The output hub picks the drawing targets here once it exists; until then nothing is picked.
bool set_drawing_buffer() { return false; }
