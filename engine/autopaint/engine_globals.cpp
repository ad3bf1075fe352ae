#include "engine/autopaint/engine_globals.h"

canvas* main_drawing_buffer = nullptr;
mask_entry* main_drawing_mask = nullptr;
TKdStringUTF8 dozov_InputFileName;
