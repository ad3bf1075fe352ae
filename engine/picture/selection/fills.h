// Edit operations on pixels: filling the selection with the current colour (or a ramp, the clone source or
// a weave), filling a rectangle through the selection mask, and copying a rectangle between planes.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/database/database_handle.h"

class canvas;
class picture;
struct Point;

// The fill state. fill_with: 0 the colour fill_pix, 1 a gradient ramp, 2 the clone source, 3 a weave.
extern SInt16 fill_with;
extern UInt32 fill_pix;
extern double fill_opacity;
// The rectangle being filled and its centre (the gradient's seed point).
extern Rect totrect;
extern SInt16 gseedx;
extern SInt16 gseedy;
// The canvas being filled and the picture being filled (the canvas or its floater).
extern canvas* pb_buffer;
extern picture* pb_picture;

// Fills the selection of the current canvas (or its floater) from the fill source; -1 keeps fill_with.
// The other two arguments are not read.
void do_fill(SInt16 fill_source, double, bool);
// Fills r of p with the current colour as the selection allows; false when the fill fails.
bool fill_rect(picture* p, Rect* r, bool preview);
// The rectangle fill at the given opacity; the last argument is not read.
bool fillselection(picture* p, Rect* r, double opacity, bool preview, SInt16);
// Mask and frisket fills are not made: no fill.
bool fillmask(picture* p, Rect* r, double opacity, bool preview, SInt16, bool);
bool fillfrisket(picture* p, Rect* r, bool preview, double opacity, bool, SInt16);

// Fills r of p with the colour through the current canvas's selection (its image plane's mask byte: 0
// selected, 255 not). Without `layer` the colour bytes of p are moved toward the colour by the selection
// and unselected pixels are kept; with `layer` whole pixels are replaced where selected and only the
// transparency changes where partly selected. The other planes of p are cleared as far as selected.
void fill_picture_rect_mask(picture* p, Rect* r, UInt32 colour, bool layer, bool progress);

// Progress of a copy: the fraction of the rows done.
using copy_progress_proc = void (*)(float fraction);
// Copies r from src to dst row by row (with `masks`, the mask bytes of mask planes); nothing when no row
// buffer can be had.
void copy_database(const picture_database& src, const picture_database& dst, Rect* r, copy_progress_proc progress,
                   bool masks);

// Passes the bristle ghost to the current edit area's brush ghost, when there is one.
void SetRealBristleGhost(int a, int b, int c, Point* points, int d, int e);
