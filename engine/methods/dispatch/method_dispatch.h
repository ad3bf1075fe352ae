// Method dispatch: set_pen_type installs the current brush's dab procedures (dab_procs.h) from its
// method code ("pen-type", 1 to 39), impasto drawing type ("z-drawing-type"), clone type ("clone-type")
// and dab type (4: eraser), and from the drawing target (a selected mask of kind 1 to 4 on the active
// canvas, a layer or the canvas itself). The stroke engine never looks at the method code again.
#pragma once

#include "engine/brush/store/dab_procs.h"

// Installs the procedures of `bdef` in five steps:
// 0. `warpproc` and `impastovectorproc` become empty; the definition's wet flag becomes 1 for method
//    codes 22 to 24, else 0.
// 1. With a selected mask of kind 1 to 4 on the active canvas, the mask-painting procedures of the method
//    code are installed and nothing else happens (no depth, no warp, no eraser override).
// 2. Impasto drawing types 1 to 5 install their depth procedures; other types leave them.
// 3. The method code installs its store, tile and pixel procedures (clone codes 11 to 14 also the warp of
//    their clone type); the drop codes 17 and 25 to 27 change only the store procedures.
// 4. An eraser dab installs eraser_store, eraser_tile and vector_nop and empties the impasto store and
//    vector procedures.
// Method codes that have no procedures (outside 1 to 39; the marker codes 38 and 39 on a mask) install
// procedures that paint nothing, and `storeproc`, `tileproc` and `vectorproc` are never left empty.
void set_pen_type();

// The pixel method that reads and writes nothing.
void vector_nop(VectorBrushMessage* msg, BrushStateRec* state);
// The store and tile procedures that paint nothing.
void store_nop(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void tile_nop(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
