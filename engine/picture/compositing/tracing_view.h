// The tracing-paper view: blends of two to five tiles written, reduced or at full size, into a view
// buffer; and the raster interface's transfer tables.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class ITile;

// A blend procedure: the first n of the five tiles are blended over the tile-local area (0..240) and
// written into the view buffer, one view word per `reduction` source words; the source row pointers
// advance by `source_step` words and the view row pointer by `view_stride` words per output row.
// Answers 0.
using TracingViewProc = SInt32 (*)(ITile* t0, ITile* t1, ITile* t2, ITile* t3, ITile* t4, UInt32* view,
                                   SInt16 source_step, SInt16 view_stride, SInt16 reduction, Rect* area);

// Two tiles: the half-sum of every byte (mask byte too), rounding down.
SInt32 tile_to_view_tracing(ITile* t0, ITile* t1, ITile* t2, ITile* t3, ITile* t4, UInt32* view,
                            SInt16 source_step, SInt16 view_stride, SInt16 reduction, Rect* area);
// Three, four and five tiles: the first halved, the others added as they are, each byte saturating
// at 255 (a sum never carries into the neighbouring channel).
SInt32 tile_to_view_tracing3(ITile* t0, ITile* t1, ITile* t2, ITile* t3, ITile* t4, UInt32* view,
                             SInt16 source_step, SInt16 view_stride, SInt16 reduction, Rect* area);
SInt32 tile_to_view_tracing4(ITile* t0, ITile* t1, ITile* t2, ITile* t3, ITile* t4, UInt32* view,
                             SInt16 source_step, SInt16 view_stride, SInt16 reduction, Rect* area);
SInt32 tile_to_view_tracing5(ITile* t0, ITile* t1, ITile* t2, ITile* t3, ITile* t4, UInt32* view,
                             SInt16 source_step, SInt16 view_stride, SInt16 reduction, Rect* area);

namespace RIP {
// One 1,024-byte block of four 256-byte tables: red, green, blue, alpha. Zero; nothing fills or reads it.
extern UInt8 transfer_table_red[1024];
extern UInt8* transfer_table_green;
extern UInt8* transfer_table_blue;
extern UInt8* transfer_table_alpha;
}  // namespace RIP

// Points the green, blue and alpha tables into the block; true.
bool RIP_setup_transfer_tables();
