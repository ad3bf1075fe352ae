// Engine state the auto-painting keeps for the picture layer: what the current stroke paints on and the
// name of the picture being painted.
#pragma once

#include "engine/foundation/strings/kd_string.h"

class canvas;
class mask_entry;

// The canvas the current stroke belongs to, and the mask entry that limits its painting (type 4: a layer
// mask is being painted), or null.
extern canvas* main_drawing_buffer;
extern mask_entry* main_drawing_mask;

// The file name of the picture being painted.
extern TKdStringUTF8 dozov_InputFileName;
