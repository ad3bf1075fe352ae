// The impasto depth well's media steps: resaturation toward flat or by the depth amount, and smearing
// along the move. Only the low 16 bits (the height) of a well word change.
#pragma once

#include "engine/foundation/types.h"

// Resaturates one row of the depth well (count words). Nothing while the brush state's depth amount D is
// not positive; otherwise b = D >> 12 and with z-drawing-type "PenLimit" each height moves toward 0x8000 by
// b without passing it, else it is raised by b (lowered with the z-drawing-mask subtract bit), clamped to
// 0 ... 65535. The picture row and column are not read.
void process_depth_well_resat(UInt32* well_row, int row, int column, int count);
// Smears the depth well (rows x columns words from `origin`, rows clone_buf_depth_org_width words apart)
// along the last move of (row_step, column_step) pixels: each height is mixed toward the average of the
// |dx| + |dy| heights on a four-connected line in the move's direction (positions kept inside the well)
// by f = smoothing * 0.5 * 65536 (at most 65535). Nothing for a zero move or a smoothing below 0.001.
void process_depth_well_smoothing(UInt32* origin, int rows, int columns, int row_step, int column_step);

// Clamps value to 0 ... max.
void rangeit(int& value, int max);
