// The block behind the display transfer tables.
#pragma once

// Allocates the 1,024-byte block and points the red, green, blue and alpha tables at its quarters, in
// that order; false (and the red table null) when the block cannot be had. A block made by an earlier
// call is freed first.
bool setup_transfer_tables();
