#include "engine/autopaint/playback/stroke_buffer.h"

// The playback allocates its point buffer here once it exists; until then there is nothing to allocate.
bool init_stroke() { return true; }
