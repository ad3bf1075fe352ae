#include "engine/methods/pixel/pen_picture_sampler.h"

// Placeholder until the sampler is built: every position reads as empty.
UInt8 penpic_get_tmap(Handle, SInt32, SInt32) { return 0; }
