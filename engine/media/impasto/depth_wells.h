// The impasto depth well's media steps: resaturation toward the canvas depth and smearing along the move.
#pragma once

#include "engine/foundation/types.h"

// Resaturates one row of the depth well (count words) toward the depth of picture row `row` from `column`.
void process_depth_well_resat(UInt32* well_row, int row, int column, int count);
// Smears the depth well (rows x columns words from `origin`, row stride of the well) along the last move
// of (row_step, column_step) pixels.
void process_depth_well_smoothing(UInt32* origin, int rows, int columns, int row_step, int column_step);
