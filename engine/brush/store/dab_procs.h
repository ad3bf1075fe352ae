// The procedures every dab is painted through, and the seven variables that hold the current brush's.
//
// A store procedure puts one dab onto the target picture; it walks the tiles the dab touches and calls a
// tile procedure for each; the tile procedure walks the dab's spans inside its tile and calls a pixel
// method (a vector procedure) for each span. The warp procedure fills a span of clone source under the
// clone mapping; the impasto variables are the same chain for the depth pass.
//
// set_pen_type (engine/methods/dispatch/method_dispatch.h) is the one place that fills the variables. `storeproc`, `tileproc` and
// `vectorproc` are never empty once it has run. `warpproc` and the three impasto variables may be
// empty: an empty `warpproc` means the clone source is read at a plain offset, an empty
// `impastovectorproc` turns the depth pass off; their callers test them.
#pragma once

#include "engine/brush/store/brush_state.h"
#include "engine/foundation/toolbox/toolbox_rect.h"

struct pen_header;
struct tileinfo;
class picture;

// (pen, dab placement point, the 16.16 dab centre, target picture, brush state).
using StoreProc = void (*)(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
// (pen, dab rectangle's top-left relative to the tile, tile, target picture, brush state).
using TileProc = void (*)(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
// A pixel method, a depth span method or a warp procedure: (span message, brush state).
using VectorProc = void (*)(VectorBrushMessage* msg, BrushStateRec* state);

extern StoreProc storeproc;
extern TileProc tileproc;
extern VectorProc vectorproc;
extern VectorProc warpproc;
extern StoreProc impastostoreproc;
extern TileProc impastotileproc;
extern VectorProc impastovectorproc;
