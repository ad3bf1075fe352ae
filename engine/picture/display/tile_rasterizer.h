// Drawing one 240 x 240 tile into a window buffer through the window-to-picture map, nearest-neighbour
// in 16.16 fixed point: for each window row the run of pixels whose source point lies in the tile's
// visible area is solved once, so the per-pixel loop needs no bounds test.
#pragma once

#include "engine/foundation/toolbox/affine.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

// Display modes.
inline constexpr SInt16 kRasterizeTilePixels = 0;        // a visible picture: tile words copied unchanged
inline constexpr SInt16 kRasterizeTileCheckerboard = 1;  // a hidden picture: 8 x 8 squares, no source
inline constexpr SInt16 kRasterizeTileColours = 2;       // a visible picture: tile words without mask byte

// The colour bits of a window word: what kRasterizeTileColours keeps of each tile word.
inline constexpr UInt32 kWindowColourBits = 0x00FFFFFF;

// The checkerboard's two colours: the first where (row / 8) XOR (column / 8) is odd, in window pixels.
inline constexpr UInt32 kCheckerLight = 0x00FFFFFF;
inline constexpr UInt32 kCheckerDark = 0x00CCCCCC;

// Draws the window pixels of `draw` (window coordinates, inside `window`, which `buffer` covers with rows
// of the window's width) from the tile whose picture rectangle is `tile`. `start` is the 16.16 picture
// point (x, y) of draw's top-left window pixel; `pixels` the tile's words, `row_length` words a row;
// `local` the tile's visible part in tile coordinates. Pixels outside the tile's run keep what the
// buffer held. The three further pointers and the zoom do not affect modes 0 to 2.
void RasterizeTile(SInt16 mode, const COffsetAffine2D& window_to_picture, const Rect& draw, const SInt32* start,
                   const UInt32* pixels, Rect tile, SInt16 row_length, Rect local, UInt32* buffer,
                   const Rect& window, const void* transfer, const void* tracing, const void* mask, SInt32 zoom);

// Run kinds: which source coordinate changes along the run.
inline constexpr SInt16 kRunBoth = 0;
inline constexpr SInt16 kRunAlongRow = 1;     // b == 0: one source row
inline constexpr SInt16 kRunAlongColumn = 2;  // a == 0: one source column

// For the window pixels first .. end - 1 of a row, whose source points are (x + k a, y + k b), the run
// of pixels whose source point lies inside xmin <= x < xmax and ymin <= y < ymax: its first pixel, its
// length (0 when none), the source point of its first pixel and its kind.
void DetermineRotatedPixelExtents(UInt32* first, UInt32* end, SInt32 x, SInt32 y, SInt32 a, SInt32 b, SInt32 ymin,
                                  SInt32 xmin, SInt32 ymax, SInt32 xmax, UInt32*& run_first, SInt16& run_count,
                                  SInt32& run_x, SInt32& run_y, SInt16& run_kind);
