// Scan conversion of friskets into the selection mask, and feathering of that mask.
//
// The selection of a picture lives in the mask byte (bits 24 to 31) of its image plane: 0 fully
// selected, 255 not selected. A frisket tree is rasterised with 4 x 4 supersampling (a "quarter" is a
// quarter pixel) and even-odd or nonzero winding fill; the coverage of each pixel is added to the
// selection or subtracted from it. The feather is a separable box filter of the mask byte.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/database/database_handle.h"

class frisket;
class picture;
struct queue;

// Quarter-pixel rectangle.
struct URect {
  UInt16 top;
  UInt16 left;
  UInt16 bottom;
  UInt16 right;
};

// Renders f and its descendants into the mask bytes of p's image plane (or of the scratch plane),
// adding or subtracting by f's subtract flag. `out` receives the bounding box of the pixels written;
// when none was written the answer is false and `out` is (0, 0, 0, 0).
bool render_frisket(picture* p, frisket* f, bool scratch, Rect* out);
// Renders f with its feather radius; `out` as for render_frisket (the feathered area when feathered).
bool render_frisket_and_feather(picture* p, frisket* f, Rect* out);
// Renders every active frisket of the list; `out` receives the union of what they wrote.
void render_frisket_queue(picture* p, queue* friskets, Rect* out);
// Combines the mask bytes of src into dst over r, adding or subtracting by f's subtract flag.
void merge_friskets(const picture_database& src, const picture_database& dst, Rect* r, frisket* f);
// Blurs the mask byte in and around r; r becomes the rectangle touched (clipped to the picture).
void feather_frisket_rendering(Rect* r, SInt32 radius, picture* p, bool scratch, bool recompute);

// Coverage of c sub-samples out of 16 (c = 1 to 15), as a 16-bit value.
UInt16 aa_alpha_value(int c);
UInt16 alpha_value(int c);

// Clamped reads of a row (index = row, start = first column) or a column (index = column, start = first
// row) of p's image plane or scratch plane: an index outside the picture is moved to the nearest one
// inside, and the parts of the run outside the picture repeat the first or last pixel inside it.
void xpb_get(picture* p, bool scratch, SInt32 index, SInt32 start, SInt32 count, UInt32* buffer);
void xpb_get_column(picture* p, bool scratch, SInt32 index, SInt32 start, SInt32 count, UInt32* buffer);
// Writes of a run clipped to the picture; an index outside it writes nothing.
void xpb_put(picture* p, bool scratch, SInt32 index, SInt32 start, SInt32 count, UInt32* buffer);
void xpb_put_column(picture* p, bool scratch, SInt32 index, SInt32 start, SInt32 count, UInt32* buffer);
// Column read of a database.
void RIP_pb_get_column(IPictureDatabase* database, SInt16 row, SInt16 column, SInt16 count, UInt32* buffer);

// The 16-bit progress report with any int: values outside 0 to 65535 report 65535.
bool wk_fraction(int value, bool flag);

// The scratch plane a feathered frisket of a canvas is rendered into; it exists only during
// render_frisket_and_feather.
picture_database& frisket_scratch_plane();
